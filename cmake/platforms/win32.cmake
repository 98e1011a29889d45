# Windows: Win32 COM ports, the SERIALCOMM registry key for the device map and the port
# listing, the power manager's request for the write hold, the simulated receiver in process,
# the native window. Each list names files of its part's win32/ folders.
set(QUILLMATE_OS_PLATFORM_SOURCES
  win32/device_names.cpp
  win32/power_write_hold.cpp
  win32/standard_streams.cpp
  win32/system_sleep.cpp)
set(QUILLMATE_OS_PLATFORM_LIBRARIES "")
set(QUILLMATE_LINK_PLATFORM_SOURCES
  discovery/win32/com_port_table.cpp
  discovery/win32/port_list.cpp
  discovery/win32/serial_path_check.cpp
  discovery/win32/simulated_ports.cpp
  discovery/win32/usb_instances.cpp
  discovery/win32/win32_serial_device_map.cpp
  discovery/win32/windows_neighbours.cpp
  serial/win32/open_failure_hint.cpp
  serial/win32/system_ports.cpp
  serial/win32/win32_serial_port.cpp
  network/win32/tcp_connection.cpp)
set(QUILLMATE_LINK_PLATFORM_LIBRARIES ws2_32)
set(QUILLMATE_CLI_PLATFORM_SOURCES win32/end_of_session_guard.cpp win32/host_services.cpp)
set(QUILLMATE_WINDOW_TOOLKIT win32)
set(QUILLMATE_SIMULATOR_ON_PTYS OFF)  # no pseudo-terminals: --simulate plays the receiver in process

# Every program's manifest, version and (the window's) icon.
include(${CMAKE_CURRENT_LIST_DIR}/../windows_resources.cmake)
