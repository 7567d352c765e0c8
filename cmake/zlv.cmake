# Build helpers shared by every folder.
#
# A module is one folder of sources compiled into one static library. Its
# sources are picked up by glob, so adding a file needs no CMake edit.

set(ZLV_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)

if(ZLV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ZLV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# zlv_module(<target> [DEPS <targets...>] [SYSTEM_LIBS <libs...>])
# Builds a static library from the *.cpp files of the calling folder.
function(zlv_module target)
  cmake_parse_arguments(M "" "" "DEPS;SYSTEM_LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${M_DEPS} ${M_SYSTEM_LIBS})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${ZLV_WARNINGS})
  target_link_libraries(${target} PUBLIC ${M_DEPS} ${M_SYSTEM_LIBS})
endfunction()

# zlv_test(<name> FOLDER <dir> DEPS <targets...>)
# One GoogleTest executable from the *.cpp files of <dir>.
# Natively every test case is its own CTest test; under Wine each process
# start costs seconds, so the Windows build registers the executable once.
function(zlv_test name)
  cmake_parse_arguments(T "" "FOLDER" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${T_FOLDER}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe test_${name})
  add_executable(${exe} ${srcs})
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${exe} PRIVATE ${ZLV_WARNINGS})
  target_link_libraries(${exe} PRIVATE ${T_DEPS} zlv_testsupport GTest::gtest_main GTest::gmock)
  target_compile_definitions(${exe} PRIVATE ZLV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # A test's own code is optimised no further than -Og, whatever the build
  # type: its macros expand to much code that -O2 takes twice as long to
  # build, and what it tests lies in the modules, built as the type says.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${exe} PRIVATE -Og)
  endif()
  if(WIN32)
    add_test(NAME ${exe} COMMAND ${exe})
    set_tests_properties(${exe} PROPERTIES TIMEOUT 900)
  else()
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
