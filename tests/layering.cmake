cmake_minimum_required(VERSION 3.25)
# The core (images, link, bridge, module, session) stands on its own: no file of it includes
# anything of the simulator, the front-ends, the tests or Qt. The window's shared logic (app/
# outside its toolkit folders) draws nothing itself. Run with -DSOURCE=<project root>.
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

foreach(folder images link bridge module session)
  file(GLOB_RECURSE files "${SOURCE}/${folder}/*.h" "${SOURCE}/${folder}/*.cpp" "${SOURCE}/${folder}/*.in")
  forbid("#[ \t]*include[ \t]*[<\"]((sim|app|cli|tests)/|Q[A-Za-z]*[>/.])" ${files})
endforeach()
file(GLOB files "${SOURCE}/app/*.h" "${SOURCE}/app/*.cpp" "${SOURCE}/app/tools/*.h")
forbid("#[ \t]*include[ \t]*[<\"](Q[A-Za-z]*[>/.]|app/(qt|win32)/|windows\\.h|commctrl\\.h)" ${files})

if(offenders)
  message(FATAL_ERROR "A file includes what it must stand apart from:${offenders}")
endif()
message(STATUS "The core includes nothing of sim/, app/, cli/, tests/ or Qt; app/'s shared logic no toolkit")
