# keylark-decode over generated recordings of one and ten hours; to be
# included from bench/CMakeLists.txt. The recordings (about 640 MB) are made
# once and kept in the build directory.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)

add_executable(bench_decode_throughput ${CMAKE_CURRENT_LIST_DIR}/decode_throughput.cpp)
target_link_libraries(bench_decode_throughput PRIVATE keylark_signal PkgConfig::SNDFILE)
target_compile_definitions(bench_decode_throughput PRIVATE
    KEYLARK_DECODE="$<TARGET_FILE:keylark-decode>"
    KEYLARK_BENCH_DATA="${CMAKE_BINARY_DIR}/decode_throughput_data")
add_dependencies(bench_decode_throughput keylark-decode)
