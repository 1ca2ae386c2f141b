# GoogleTest for both builds, and keylark_add_test() to make a test program.
#
#   keylark_add_test(<name> [SOURCES] <source>...
#                    [LIBS <library>...]
#                    [NEEDS sound|screen...]
#                    [TIMEOUT <seconds>])
#
# Builds the executable <name> from the sources, links the libraries and
# GoogleTest with GoogleMock (gmock_main supplies main()), and registers it
# with ctest:
#   - natively, one ctest entry per test case, named "<name>:Suite.Case";
#   - in the Windows build, one ctest entry per program, run under Wine,
#     because every Wine process costs about half a second to start.
# NEEDS says which shared service a Windows test uses (natively it is ignored).
# Such tests take a lock, so two of them never play into the same sink or draw
# on the same screen at once, and a label, so `ctest -LE sound` leaves them out
# where no services run:
#   sound   records through waveInOpen from the PulseAudio server that
#           tests/services/with-services.sh starts (PULSE_SERVER);
#   screen  draws to the Xvfb screen that with-services.sh starts (DISPLAY),
#           through a Wine prefix with the X11 graphics driver instead of the
#           null one.
# TIMEOUT (default 120 s) only stops a hung program; no test asserts on time.

if(KEYLARK_WINDOWS)
    # Debian ships GoogleTest as sources only for other targets; build them with
    # the cross compiler. SYSTEM keeps their headers' warnings out of ours.
    set(KEYLARK_GOOGLETEST_SOURCE_DIR /usr/src/googletest
        CACHE PATH "GoogleTest sources to build for the Windows test programs")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${KEYLARK_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
                     EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

function(keylark_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "SOURCES;LIBS;NEEDS")
    set(sources ${arg_SOURCES} ${arg_UNPARSED_ARGUMENTS})
    if(NOT sources)
        message(FATAL_ERROR "keylark_add_test(${name}): no sources")
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 120)
    endif()

    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gmock_main)
    # Helpers the test programs share (tests/support).
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)

    if(NOT KEYLARK_WINDOWS)
        gtest_discover_tests(${name} TEST_PREFIX "${name}:" PROPERTIES TIMEOUT ${arg_TIMEOUT})
        return()
    endif()

    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
    foreach(need IN LISTS arg_NEEDS)
        if(need STREQUAL "screen")
            set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT KEYLARK_WINE_GRAPHICS=x11)
        elseif(NOT need STREQUAL "sound")
            message(FATAL_ERROR "keylark_add_test(${name}): unknown NEEDS '${need}' (sound, screen)")
        endif()
        set_property(TEST ${name} APPEND PROPERTY LABELS ${need})
        set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK keylark_${need})
    endforeach()
endfunction()
