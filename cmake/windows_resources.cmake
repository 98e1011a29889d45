# Each Windows program carries a manifest and its version in resources, and the window its
# icon: one resource script per program, made from packaging/windows/program.rc.in and
# program.manifest.in.

# The icon in every size Windows asks for, drawn from app/quillmate.svg at build time (the
# 256 px one kept as PNG inside the icon, as Windows Vista and later read it).
find_program(QUILLMATE_RSVG_CONVERT rsvg-convert)
find_program(QUILLMATE_ICOTOOL icotool)
if(NOT QUILLMATE_RSVG_CONVERT OR NOT QUILLMATE_ICOTOOL)
  message(FATAL_ERROR "The Windows icon is drawn with rsvg-convert and icotool: install librsvg2-bin and icoutils")
endif()
set(QUILLMATE_WINDOW_ICON_FILE ${CMAKE_BINARY_DIR}/quillmate.ico)
set(QUILLMATE_WINDOW_ICON_SIZES 16 20 24 32 40 48 64 256)
set(icon_svg ${PROJECT_SOURCE_DIR}/app/quillmate.svg)
set(icon_pngs)
set(icon_images)
foreach(size IN LISTS QUILLMATE_WINDOW_ICON_SIZES)
  set(png ${CMAKE_BINARY_DIR}/icon/quillmate-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icon
    COMMAND ${QUILLMATE_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_svg}
    DEPENDS ${icon_svg} VERBATIM)
  list(APPEND icon_pngs ${png})
  if(size EQUAL 256)
    list(APPEND icon_images --raw=${png})
  else()
    list(APPEND icon_images ${png})
  endif()
endforeach()
add_custom_command(OUTPUT ${QUILLMATE_WINDOW_ICON_FILE}
  COMMAND ${QUILLMATE_ICOTOOL} --create --output ${QUILLMATE_WINDOW_ICON_FILE} ${icon_images}
  DEPENDS ${icon_pngs} VERBATIM)
add_custom_target(quillmate_window_icon DEPENDS ${QUILLMATE_WINDOW_ICON_FILE})

# Gives a program its resources. DESCRIPTION is what Explorer and the Task Manager show for
# it; WINDOW adds the icon and Common Controls 6 (the themed controls). Every program given
# them is listed in the global property QUILLMATE_WINDOWS_PROGRAMS, whose resources the tests
# read back, unless it is built only on demand.
function(quillmate_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WINDOW" "DESCRIPTION" "")
  set(QUILLMATE_PROGRAM_NAME ${target})
  set(QUILLMATE_PROGRAM_FILE ${target}.exe)
  set(QUILLMATE_PROGRAM_DESCRIPTION ${arg_DESCRIPTION})
  set(QUILLMATE_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
  set(QUILLMATE_MANIFEST_DEPENDENCIES "")
  set(QUILLMATE_ICON_FILE "")
  if(arg_WINDOW)
    set(QUILLMATE_MANIFEST_DEPENDENCIES [=[
  <!-- The controls of Common Controls 6: themed, not the flat ones of Windows 95. -->
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
        processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>]=])
    set(QUILLMATE_ICON_FILE ${QUILLMATE_WINDOW_ICON_FILE})
    add_dependencies(${target} quillmate_window_icon)
  endif()
  set(QUILLMATE_MANIFEST_FILE ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${QUILLMATE_MANIFEST_FILE} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${script} @ONLY)
  target_sources(${target} PRIVATE ${script})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS "${QUILLMATE_MANIFEST_FILE};${QUILLMATE_ICON_FILE}")
  set_target_properties(${target} PROPERTIES QUILLMATE_FILE_DESCRIPTION "${arg_DESCRIPTION}"
    QUILLMATE_WINDOW_RESOURCES ${arg_WINDOW})
  get_target_property(on_demand ${target} EXCLUDE_FROM_ALL)
  if(NOT on_demand)
    set_property(GLOBAL APPEND PROPERTY QUILLMATE_WINDOWS_PROGRAMS ${target})
  endif()
endfunction()
