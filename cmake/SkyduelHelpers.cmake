include(GoogleTest)

# skyduel_test(name SOURCES a.cpp b.cpp LIBS skyduel::engine ... [LABELS integration]
#              [TIMEOUT seconds, 600 unless given])
# Each test case is its own ctest entry, so `ctest -j` spreads a long binary
# over the cores; the cases are listed when ctest runs, not at build time.
function(skyduel_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    SKYDUEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SKYDUEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(labels ${name})
  if(T_LABELS)
    list(APPEND labels ${T_LABELS})
  endif()
  string(REPLACE ";" "\\;" labels "${labels}")
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "SKYDUEL_BIN=${CMAKE_BINARY_DIR}/bin" TIMEOUT ${T_TIMEOUT} LABELS "${labels}")
endfunction()

# skyduel_library(name folder SOURCES ... LIBS ...) with a skyduel::folder alias.
function(skyduel_library name alias)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  add_library(skyduel::${alias} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
endfunction()

# skyduel_embed_text(target file symbol): the text of `file` (beside the
# calling CMakeLists.txt) compiled into `target` as
# `extern const char symbol[]` in namespace skyduel::embedded. A change of
# the file reconfigures and rebuilds.
function(skyduel_embed_text target file symbol)
  set(in ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${in})
  file(READ ${in} text)
  if(text MATCHES "\\)embedded\"")
    message(FATAL_ERROR "${file} holds the closing delimiter )embedded\"")
  endif()
  file(CONFIGURE OUTPUT ${out} CONTENT
    "// Generated from ${file}.\nnamespace skyduel::embedded {\nextern const char ${symbol}[];\nconst char ${symbol}[] = R\"embedded(@text@)embedded\";\n}\n"
    @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()
