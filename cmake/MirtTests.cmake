# A GoogleTest program registered with ctest wherever this build can run it:
# natively, or through an emulator (Wine). The 32-bit Windows build has none.
# Under Wine the tests are listed when ctest runs, inside the prepared Wine
# session, rather than at build time in whatever prefix happens to exist.
function(mirt_add_tests name)
  add_executable(${name} EXCLUDE_FROM_ALL ${ARGN})
  add_dependencies(mirt_tests ${name})
  target_link_libraries(${name} PRIVATE GTest::gtest_main)
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120)
  elseif(CMAKE_CROSSCOMPILING_EMULATOR)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
