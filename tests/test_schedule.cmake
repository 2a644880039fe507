# Read by ctest, not by CMake, once the test programs of this directory have
# listed their tests (<program>_TESTS); a property set by name reaches the
# tests of every directory read before this one.

# Long tests start first, so that the last to finish is not one begun late.
# A COST is about the seconds a test takes alone; ctest keeps measured costs
# of its own once the build tree has run the suite.
set(_mirt_costs
  Media/PowerCutTest.NeverLeavesACopyThatLooksCurrentAndExitZeroMeansOnDisk/xfs 40
  MirrorTest.AThousandRemovalsInAHundredThousandEntryDirectoryCostAThousandLookups 30
  Media/PowerCutTest.NeverLeavesACopyThatLooksCurrentAndExitZeroMeansOnDisk/ext4 12
  MirrorTest.RunsKilledAtRandomMomentsThenOneCompleteRunMirrors 10
  MirrorTest.RoundsOfRandomChangesAreAlwaysMirrored 5
  SwapTest.ADirectorySwappedForALinkMidCopyIsNeverWrittenThrough 5
  MirrorTest.ASourceLosingEntriesWhileWalkedKeepsEveryBackupOfWhatRemains 5
  MirrorTest.ASparseFileStaysSparse 3
)
# A parameterised test is listed with its parameter after its name.
foreach(_mirt_test IN LISTS mirt_program_tests_TESTS mirt_linux_tests_TESTS mirt_windows_tests_TESTS)
  string(REGEX REPLACE "  # GetParam\\(\\) = .*$" "" _mirt_name "${_mirt_test}")
  list(FIND _mirt_costs "${_mirt_name}" _mirt_at)
  if(NOT _mirt_at EQUAL -1)
    math(EXPR _mirt_at "${_mirt_at} + 1")
    list(GET _mirt_costs ${_mirt_at} _mirt_cost)
    set_tests_properties("${_mirt_test}" PROPERTIES COST ${_mirt_cost})
  endif()
endforeach()

if(DEFINED mirt_windows_tests_TESTS)
  # The tests that start the engine run side by side on the one xcopy double
  # of the prefix, put there once before them (tests/CMakeLists.txt).
  set_tests_properties(${mirt_program_tests_TESTS} ${mirt_windows_tests_TESTS}
    PROPERTIES FIXTURES_REQUIRED xcopy_double)
  # It breaks the prefix's xcopy for a moment, which every other test starts.
  set(_mirt_serial ${mirt_windows_tests_TESTS})
  list(FILTER _mirt_serial INCLUDE REGEX "^MirrorTest\\.AnXcopyThatCannotStart")
  # Drive letters are the prefix's, shared by every Wine process in it.
  set(_mirt_drives ${mirt_windows_tests_TESTS})
  list(FILTER _mirt_drives INCLUDE REGEX "^(BareDriveTest|Modes/VolumeDriveTest)\\.")
  foreach(_mirt_test IN LISTS _mirt_serial)
    set_tests_properties(${_mirt_test} PROPERTIES RUN_SERIAL ON)
  endforeach()
  foreach(_mirt_test IN LISTS _mirt_drives)
    set_tests_properties(${_mirt_test} PROPERTIES RESOURCE_LOCK "mapped drive letters")
  endforeach()
endif()
