# Tests of the instrument simulator (tools/simulator). They need only the
# simulator's library, Qt Test and Qt SerialPort, not the core library.
add_executable(simulator_selftest ${CMAKE_CURRENT_LIST_DIR}/simulator_selftest.cpp)
target_link_libraries(simulator_selftest PRIVATE kvsim Qt6::Test)
add_test(NAME simulator_selftest COMMAND simulator_selftest)

add_executable(simulator_protocol_test ${CMAKE_CURRENT_LIST_DIR}/simulator_protocol_test.cpp)
target_link_libraries(simulator_protocol_test PRIVATE Qt6::Test Qt6::SerialPort)
add_dependencies(simulator_protocol_test kv-simulator)
add_test(NAME simulator_protocol_test COMMAND simulator_protocol_test)

set_tests_properties(simulator_selftest simulator_protocol_test PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KV_BIN_DIR=${CMAKE_BINARY_DIR}/bin;KV_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  TIMEOUT 60)
