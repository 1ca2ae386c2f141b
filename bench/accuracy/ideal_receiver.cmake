# The ideal receiver of the accuracy program, a library of its own so that the
# native test build tests it too; included from bench/accuracy and tests/accuracy.
if(NOT TARGET keylark_ideal_receiver)
    add_library(keylark_ideal_receiver STATIC ${CMAKE_CURRENT_LIST_DIR}/ideal_receiver.cpp)
    target_include_directories(keylark_ideal_receiver PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(keylark_ideal_receiver PUBLIC keylark_signal)
endif()
