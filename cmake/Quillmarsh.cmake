# Each folder is one static library made of every source in it, so adding a class needs no build-file edit.
function(quillmarsh_add_library name dir)
    file(GLOB _sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.ui ${dir}/*.qrc)
    if(NOT _sources MATCHES "\\.cpp")
        # A subsystem not yet grown still yields a library, so the link graph stays fixed.
        set(_stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
        file(WRITE ${_stub} "// placeholder translation unit\n")
        list(APPEND _sources ${_stub})
    endif()
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_definitions(${name} PUBLIC QT_NO_URL_CAST_FROM_STRING QT_NO_CAST_FROM_BYTEARRAY)
    set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS ${dir})
endfunction()

# One test program per subsystem: every *.cpp in the folder, run offscreen with a private HOME.
function(quillmarsh_add_test name dir)
    cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
    if(NOT _sources MATCHES "\\.cpp")
        return()
    endif()
    add_executable(${name} ${_sources})
    target_link_libraries(${name} PRIVATE quillmarsh_testsupport ${ARG_LIBS} GTest::gmock GTest::gtest)
    if(ARG_LABELS)
        # Programs that need an outside service (an X server, a keyring) run as one test each, in the environment
        # that scripts/test prepares: discovered tests would lose their labels and force the offscreen platform.
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    else()
        # Discovery splits list values, so only one variable goes here; scripts/test exports the locale and the
        # sanitizer options for every test.
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                             DISCOVERY_MODE PRE_TEST)
    endif()
endfunction()
