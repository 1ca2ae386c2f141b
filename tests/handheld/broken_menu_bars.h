// Resource numbers of the menu-bar definitions SHCreateMenuBar must refuse.
#pragma once

#define IDR_BAR_WITHOUT_CAPTION 901
#define IDR_BAR_WITHOUT_DROP_DOWN 902
#define IDR_BAR_WITHOUT_MENU 903
#define IDR_BAR_CUT_SHORT 904
