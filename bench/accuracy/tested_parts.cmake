# The parts of the accuracy program that the native test build tests too, as
# libraries of their own: the ideal receiver, and where a CER curve reaches a
# level. Included from bench/accuracy and tests/accuracy.
if(NOT TARGET keylark_ideal_receiver)
    add_library(keylark_ideal_receiver STATIC ${CMAKE_CURRENT_LIST_DIR}/ideal_receiver.cpp)
    target_include_directories(keylark_ideal_receiver PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(keylark_ideal_receiver PUBLIC keylark_signal keylark_adaptive)

    add_library(keylark_snr_curves STATIC ${CMAKE_CURRENT_LIST_DIR}/snr_curves.cpp)
    target_include_directories(keylark_snr_curves PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_features(keylark_snr_curves PUBLIC cxx_std_20)
endif()
