# Linux: POSIX serial ports with Linux's exact rates, sysfs for the device map and the port
# listing, the login manager's inhibitor for the write hold, pseudo-terminals for the
# simulated receiver, Qt for the window. Each list names files of its part's linux/ folders.
set(QUILLMATE_OS_PLATFORM_SOURCES
  linux/device_names.cpp
  linux/logind_write_hold.cpp
  linux/standard_streams.cpp
  linux/system_bus.cpp
  linux/system_sleep.cpp)
# The system bus through sd-bus (libsystemd): the login manager's inhibitor, ModemManager's name.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
set(QUILLMATE_OS_PLATFORM_LIBRARIES PkgConfig::LIBSYSTEMD)
set(QUILLMATE_LINK_PLATFORM_SOURCES
  discovery/linux/com_port_table.cpp
  discovery/linux/linux_serial_device_map.cpp
  discovery/linux/neighbours.cpp
  discovery/linux/open_files.cpp
  discovery/linux/port_list.cpp
  discovery/linux/simulated_ports.cpp
  discovery/linux/tty_devices.cpp
  serial/linux/modem_lines.cpp
  serial/linux/open_failure_hint.cpp
  serial/linux/posix_serial_port.cpp
  serial/linux/system_ports.cpp
  serial/linux/termios2_rate.cpp
  network/linux/tcp_connection.cpp)
set(QUILLMATE_LINK_PLATFORM_LIBRARIES "")
set(QUILLMATE_CLI_PLATFORM_SOURCES linux/host_services.cpp linux/service_manager.cpp)
set(QUILLMATE_WINDOW_TOOLKIT qt)
set(QUILLMATE_SIMULATOR_ON_PTYS ON)  # quillmate-sim, on pseudo-terminals (openpty: libutil)
set(QUILLMATE_SIM_PLATFORM_SOURCES linux/pty_receiver.cpp linux/usbip_server.cpp)
set(QUILLMATE_SIM_PLATFORM_LIBRARIES util)
set(QUILLMATE_SIM_PROGRAM_SOURCES linux/quillmate_sim_main.cpp)
