cmake_minimum_required(VERSION 3.25)
# The core (os, images, link, runtime, bridge, module, session) stands on its own: no file of
# it includes anything but the core (not the simulator, the front-ends and what only they
# share, frontend/, the tests) or Qt. The window's shared logic (app/ outside its toolkit folders) draws nothing
# itself. The operating system is reached only from the platform folders (linux/ and win32/
# of os/, link/discovery/, link/serial/, link/network/, cli/ and sim/) and the toolkits'
# folders (app/qt/, app/win32/): no other file includes a system header or a platform
# folder's header. Run with -DSOURCE=<project root>.
set(offenders "")
function(forbid pattern)
  foreach(file ${ARGN})
    file(STRINGS "${file}" lines REGEX "${pattern}")
    foreach(line ${lines})
      file(RELATIVE_PATH name "${SOURCE}" "${file}")
      string(APPEND offenders "\n  ${name}: ${line}")
    endforeach()
  endforeach()
  set(offenders "${offenders}" PARENT_SCOPE)
endfunction()

# The folders directly below root whose names do not match excluded, in out.
function(folders_below root excluded out)
  file(GLOB entries RELATIVE "${root}" "${root}/*")
  set(found "")
  foreach(entry ${entries})
    if(IS_DIRECTORY "${root}/${entry}" AND NOT entry MATCHES "${excluded}")
      list(APPEND found ${entry})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(forbid_floor_above folder floors)
  file(GLOB_RECURSE files "${SOURCE}/${folder}/*.h" "${SOURCE}/${folder}/*.cpp")
  forbid("#[ \t]*include[ \t]*\"(${floors})/" ${files})
  set(offenders "${offenders}" PARENT_SCOPE)
endfunction()

# The core includes only the core: whatever folder the program grows beside it (a simulator,
# another front end) is outside it without a line here.
set(core_folders os images link runtime bridge module session)
foreach(folder ${core_folders})
  file(GLOB_RECURSE files "${SOURCE}/${folder}/*.h" "${SOURCE}/${folder}/*.cpp" "${SOURCE}/${folder}/*.in")
  forbid("#[ \t]*include[ \t]*<Q[A-Za-z]*[>/.]" ${files})
  foreach(file ${files})
    file(STRINGS "${file}" lines REGEX "#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX MATCH "\"([^\"/]*)/" first "${line}")
      if(NOT first OR NOT CMAKE_MATCH_1 IN_LIST core_folders)
        file(RELATIVE_PATH name "${SOURCE}" "${file}")
        string(APPEND offenders "\n  ${name}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
file(GLOB files "${SOURCE}/app/*.h" "${SOURCE}/app/*.cpp" "${SOURCE}/app/tools/*.h")
forbid("#[ \t]*include[ \t]*[<\"](Q[A-Za-z]*[>/.]|app/(qt|win32)/|windows\\.h|commctrl\\.h)" ${files})

# The core's floors, lowest first: each includes only floors below it. os/ is the lowest and
# includes nothing of the project but itself. The session's record lives in session/, the top,
# so only runSession can write it.
forbid_floor_above(os "images|link|runtime|bridge|module|session")
forbid_floor_above(images "link|runtime|bridge|module|session")
forbid_floor_above(link "runtime|bridge|module|session")
forbid_floor_above(runtime "images|bridge|module|session")
forbid_floor_above(bridge "images|module|session")
forbid_floor_above(module "bridge|session")
# link/'s own floors, lowest first. Finding the ports stands beneath the line: it knows names,
# numbers, maps and holders, no port. The port seam knows the listing (a transport finds its
# receiver in it). The serial ports stand on both; each transport (network/, usb/) on the seam
# and, for a receiver of this computer, the serial ports, never on another transport; the
# targets, which make every kind of port, stand on all of them.
# Every folder of link/ but those four is a transport's (network/, usb/).
folders_below("${SOURCE}/link" "^(discovery|port|serial|targets)$" transport_rooms)
list(JOIN transport_rooms "|" transports)
forbid_floor_above(link/discovery "link/(port|serial|${transports}|targets)")
forbid_floor_above(link/port "link/(serial|${transports}|targets)")
forbid_floor_above(link/serial "link/(${transports}|targets)")
foreach(room ${transport_rooms})
  set(others ${transport_rooms})
  list(REMOVE_ITEM others ${room})
  list(APPEND others targets)
  list(JOIN others "|" others)
  forbid_floor_above(link/${room} "link/(${others})")
endforeach()
# Every file of link/ is in one of its rooms.
file(GLOB loose "${SOURCE}/link/*.h" "${SOURCE}/link/*.cpp")
foreach(file ${loose})
  file(RELATIVE_PATH name "${SOURCE}" "${file}")
  string(APPEND offenders "\n  ${name}: in none of link/'s rooms")
endforeach()

# Any header in angle brackets that ends in .h is the system's or a system library's (the
# standard library's have no .h; Qt's none either, and the toolkit folders alone may use them).
set(system_headers "[^>]*\\.h>")
set(platform_folders "(os|link/discovery|link/serial|link/network|cli|sim)/(linux|win32)/")
# Every folder of the programs' own code, a new one too; the tests, benchmarks and fuzz
# targets drive the system as they must.
folders_below("${SOURCE}" "^(tests|bench|fuzz|build.*|docs|packaging|scripts|cmake|\\..*)$" program_folders)
foreach(folder ${program_folders})
  file(GLOB_RECURSE files "${SOURCE}/${folder}/*.h" "${SOURCE}/${folder}/*.cpp" "${SOURCE}/${folder}/*.in")
  set(shared "")
  foreach(file ${files})
    file(RELATIVE_PATH name "${SOURCE}" "${file}")
    if(NOT name MATCHES "^${platform_folders}" AND NOT name MATCHES "^app/(qt|win32)/")
      list(APPEND shared "${file}")
    endif()
  endforeach()
  forbid("#[ \t]*include[ \t]*(<(${system_headers})|\"${platform_folders})" ${shared})
endforeach()

if(offenders)
  message(FATAL_ERROR "A file includes what it must stand apart from:${offenders}")
endif()
message(STATUS "The core includes nothing but the core, and no Qt; no floor includes one above it, in link/ as in the core; "
  "app/'s shared logic no toolkit; only platform and toolkit folders reach the operating system")
