// Resource and command numbers shared by the resource scripts and the shell.
// Plain macros, because the resource compiler reads this file too.
#pragma once

// Strings
#define IDS_APP_TITLE 1   // "Keylark": the window title
#define IDS_WINDOW_CLASS 3  // "KEYLARK": the window class name

// Resources
#define IDA_KEYLARK 3       // accelerator table
#define IDI_KEYLARK 101     // the program's icon
#define IDM_KEYLARK 102     // menu bar
#define IDD_ABOUTBOX 103    // About dialog

// Commands
#define IDM_EXIT 102
#define IDM_START_STOP 40004
#define IDM_CALIBRATE 40005
#define IDM_SAVE_LOG 40007
#define IDM_ABOUT 40011
#define IDM_INCREASE_SENSITIVITY 40014
#define IDM_DECREASE_SENSITIVITY 40015
#define IDM_NO_FILTER 40019
#define IDM_FILTER_250 40020
#define IDM_FILTER_500 40021
#define IDM_FILTER_1000 40022
#define IDM_CLEAR_LOG 40023
#define IDM_ADAPTIVE_DECODING 40030
