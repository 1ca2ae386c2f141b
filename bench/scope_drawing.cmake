# bench_scope_drawing: the time one processed block's drawing takes, measured
# under Wine with its null graphics driver. A Windows program, so it is built
# with the display in the Windows build rather than with the native benchmarks:
#   cmake/wine-run.sh build/windows/bench_scope_drawing.exe
add_executable(bench_scope_drawing ${CMAKE_CURRENT_LIST_DIR}/scope_drawing_bench.cpp)
target_link_libraries(bench_scope_drawing PRIVATE keylark_display_desktop)
set_target_properties(bench_scope_drawing PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
