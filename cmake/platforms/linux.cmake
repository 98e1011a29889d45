# Linux: POSIX serial ports with Linux's exact rates, sysfs for the device map and the port
# listing, pseudo-terminals for the simulated receiver, Qt for the window.
set(QUILLMATE_LINK_PLATFORM_SOURCES
  posix/modem_lines.cpp
  posix/tcp_connection.cpp
  posix/open_failure_hint.cpp
  posix/posix_serial_port.cpp
  posix/standard_streams.cpp
  posix/system_sleep.cpp
  posix/device_names.cpp
  linux/com_port_table.cpp
  linux/linux_serial_device_map.cpp
  linux/logind_write_hold.cpp
  linux/neighbours.cpp
  linux/open_files.cpp
  linux/port_list.cpp
  linux/simulated_ports.cpp
  linux/system_bus.cpp
  linux/system_ports.cpp
  linux/termios2_rate.cpp
  linux/tty_devices.cpp)
# The system bus through sd-bus (libsystemd): the login manager's inhibitor, ModemManager's name.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
set(QUILLMATE_LINK_PLATFORM_LIBRARIES PkgConfig::LIBSYSTEMD)
set(QUILLMATE_CLI_PLATFORM_SOURCES posix/host_services.cpp linux/service_manager.cpp)
set(QUILLMATE_WINDOW_TOOLKIT qt)
set(QUILLMATE_SIMULATOR_ON_PTYS ON)  # quillmate-sim

