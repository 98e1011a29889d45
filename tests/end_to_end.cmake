# The end-to-end tests: quillmate-cli and quillmate-sim run as programs, as a user runs them,
# against simulated receivers on pseudo-terminals and through ser2net (tests/CMakeLists.txt
# includes this when QUILLMATE_BUILD_END_TO_END_TESTS is on).

# Receivers on other machines: the network port through ser2net, and quillmate-cli with it.
add_executable(quillmate_network_tests network_port_test.cpp)
target_include_directories(quillmate_network_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(quillmate_network_tests PRIVATE QUILLMATE_CLI_PATH="$<TARGET_FILE:quillmate-cli>")
target_link_libraries(quillmate_network_tests PRIVATE quillmate_sim quillmate_runtime nlohmann_json::nlohmann_json
  GTest::gtest_main util)
add_dependencies(quillmate_network_tests quillmate-cli)
gtest_discover_tests(quillmate_network_tests PROPERTIES LABELS end_to_end TIMEOUT 120)

# The re-flashing station, against quillmate-sim's receivers plugged in over time.
add_executable(quillmate_watch_tests watch_test.cpp)
target_include_directories(quillmate_watch_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(quillmate_watch_tests PRIVATE
  QUILLMATE_CLI_PATH="$<TARGET_FILE:quillmate-cli>" QUILLMATE_SIM_PATH="$<TARGET_FILE:quillmate-sim>")
# The station also runs in the test's own process, on a fake tree of the receiver's neighbours.
target_link_libraries(quillmate_watch_tests PRIVATE quillmate_cli_parts nlohmann_json::nlohmann_json GTest::gtest_main)
add_dependencies(quillmate_watch_tests quillmate-cli quillmate-sim)
if(TARGET quillmate)  # the window refuses its outputs as the command line does
  target_compile_definitions(quillmate_watch_tests PRIVATE QUILLMATE_WINDOW_PATH="$<TARGET_FILE:quillmate>")
  add_dependencies(quillmate_watch_tests quillmate)
endif()
looks_for_receivers(quillmate_watch_tests)
# The watches at the line's real speed (two minutes and under one) start first, so the rest
# runs beside them. The station soak runs unpaced sessions by the dozen, whose time-outs hold
# only with the processors to themselves: it runs alone, first.
set(paced_watches "Watch.ReflashesEachReceiverAsItIsPluggedInAndReportsEachAsItEnds:Watch.ACtrlCDuringAWriteLetsItFinishThenEndsTheWatch")
set(station_soak "Watch.AStationRunningForManyPlugInsReportsEachOnceAndDoesNotGrow")
gtest_discover_tests(quillmate_watch_tests TEST_FILTER "-${paced_watches}:${station_soak}"
  PROPERTIES LABELS end_to_end TIMEOUT 400 ${looks_for_receivers_alone})
gtest_discover_tests(quillmate_watch_tests TEST_FILTER "${paced_watches}"
  PROPERTIES LABELS end_to_end TIMEOUT 400 COST 10000 ${looks_for_receivers_alone})
gtest_discover_tests(quillmate_watch_tests TEST_FILTER "${station_soak}"
  PROPERTIES LABELS end_to_end TIMEOUT 400 COST 20000 RUN_SERIAL TRUE)

# quillmate-cli and quillmate-sim against each other.
add_executable(quillmate_end_to_end_tests end_to_end_test.cpp)
target_include_directories(quillmate_end_to_end_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(quillmate_end_to_end_tests PRIVATE
  QUILLMATE_CLI_PATH="$<TARGET_FILE:quillmate-cli>" QUILLMATE_SIM_PATH="$<TARGET_FILE:quillmate-sim>")
target_link_libraries(quillmate_end_to_end_tests PRIVATE quillmate_sim nlohmann_json::nlohmann_json GTest::gtest_main)
add_dependencies(quillmate_end_to_end_tests quillmate-cli quillmate-sim)
looks_for_receivers(quillmate_end_to_end_tests)
# The two re-flashes at the line's real speed (two minutes each) start first, so the rest
# runs beside them.
set(paced_end_to_end "QuillmateCli.SimulateRunsACompletePacedReflash:QuillmateCli.OneQuitDuringTheWriteFinishesTheWriteThenStops")
# Holds every pseudo-terminal of the COM table while its receiver starts: nothing else may
# want one meanwhile.
set(past_the_table "QuillmateCli.AReceiverPastTheComTableIsIdentifiedAndReflashedByItsPath")
gtest_discover_tests(quillmate_end_to_end_tests TEST_FILTER "-${paced_end_to_end}:${past_the_table}"
  PROPERTIES LABELS end_to_end TIMEOUT 300)
gtest_discover_tests(quillmate_end_to_end_tests TEST_FILTER "${past_the_table}"
  PROPERTIES LABELS end_to_end TIMEOUT 300 RUN_SERIAL TRUE)
gtest_discover_tests(quillmate_end_to_end_tests TEST_FILTER "${paced_end_to_end}"
  PROPERTIES LABELS end_to_end TIMEOUT 300 COST 10000)
