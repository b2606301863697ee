# What an install holds and the packages cpack makes of it: the tools, and apart from them the
# simulated module, which only an install that asks for it gets.
#   Linux:   one .tar.gz and one .deb a component (cpack --config build/<preset>/CPackConfig.cmake)
#   Windows: one ZIP of both, as a folder the user copies (scripts/package-windows)
include(GNUInstallDirs)

set(package_name corvane-tessira)
set(tools corvane corvane-basic tessira tessira-basic corvane-recover)
if(WIN32)
  # Windows finds a DLL beside the program first, so the simulated ones get a folder of their own.
  set(tool_dir .)
  set(simulator_library_dir simulator)
  set(simulator_data_dir simulator)
else()
  set(tool_dir ${CMAKE_INSTALL_BINDIR})
  set(simulator_library_dir ${CMAKE_INSTALL_LIBDIR}/${package_name})
  set(simulator_data_dir ${CMAKE_INSTALL_DATADIR}/${package_name}/simulator)
endif()

install(TARGETS ${tools} RUNTIME DESTINATION ${tool_dir} COMPONENT tools)

if(NOT WIN32)
  # The installed tools look for the vendor's libraries in a private folder that only the
  # simulator component fills, then where the system keeps libraries: with the tools alone
  # nothing of the simulator can shadow the real ones. In the build tree they look beside
  # themselves first, where the simulated libraries are built, and the install drops that
  # entry. (CMake's own rewrite of a build run path pads it with colons, empty entries that
  # would search the working directory.)
  file(RELATIVE_PATH simulator_from_tools /${tool_dir} /${simulator_library_dir})
  set(installed_rpath "$ORIGIN/${simulator_from_tools}")
  set_target_properties(${tools} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN:${installed_rpath}")
  foreach(tool ${tools})
    install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${tool_dir}/${tool}\" NEW_RPATH \"${installed_rpath}\")"
      COMPONENT tools)
  endforeach()
endif()

if(WIN32)
  # Notepad on older Windows shows a LF-only text as one line.
  configure_file(${CMAKE_SOURCE_DIR}/cmake/windows-package/README.txt ${CMAKE_BINARY_DIR}/windows-package/README.txt
    @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/windows-package/README.txt DESTINATION . COMPONENT tools)
  # The import libraries link nothing a user runs.
  install(FILES $<TARGET_FILE:x502api> $<TARGET_FILE:e502api>
    DESTINATION ${simulator_library_dir} COMPONENT simulator EXCLUDE_FROM_ALL)
else()
  install(TARGETS x502api e502api LIBRARY DESTINATION ${simulator_library_dir} COMPONENT simulator EXCLUDE_FROM_ALL)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/sim/README.md DESTINATION ${simulator_data_dir} COMPONENT simulator EXCLUDE_FROM_ALL)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/sim/scenarios/ DESTINATION ${simulator_data_dir}/scenarios
  COMPONENT simulator EXCLUDE_FROM_ALL FILES_MATCHING PATTERN "*.txt")

# Each tool's man page is its usage text, written from the built tool (which a cross build
# cannot run).
if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  set(summaries
    "capture packets from the E-502 module"
    "capture packets from the E-502 module (reduced build)"
    "capture gate windows from the E-502 module"
    "capture gate windows from the E-502 module (reduced build)"
    "write the CSV of a corvane run from the spool it left")
  set(man_pages)
  foreach(tool summary IN ZIP_LISTS tools summaries)
    set(man_page ${CMAKE_BINARY_DIR}/man/${tool}.1.gz)
    add_custom_command(OUTPUT ${man_page}
      COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${tool}> -DSUMMARY=${summary} -DOUTPUT=${man_page}
              -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
      DEPENDS ${tool} ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
      COMMENT "Man page of ${tool}"
      VERBATIM)
    list(APPEND man_pages ${man_page})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endif()

set(CPACK_PACKAGE_NAME ${package_name})
# The Debian packages' maintainer.
set(CPACK_PACKAGE_CONTACT "corvane and tessira developers")
set(CPACK_COMPONENTS_ALL tools simulator)
set(CPACK_COMPONENT_SIMULATOR_DEPENDS tools)
# Each description starts with its package's own synopsis line, so no common summary is set.
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "capture packets and gate windows with the E-502 module
corvane captures packets from the E-502 module, tessira gate windows;
corvane-recover writes the CSV of a corvane run that did not write it.
They load the vendor's libraries x502api and e502api when they start.")
set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION "simulated E-502 module for corvane and tessira
A simulated module in place of the vendor's libraries, with its scenario
files, so that the tools run without hardware. While it is installed the
tools use it instead of the vendor's libraries.")
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
if(WIN32)
  # One folder holding both components, the simulator in its own.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${package_name}-windows)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  # One archive and one package a component, so that only who asks gets the simulator; the
  # archives unpack into one prefix, as the packages do into /usr.
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${package_name})
  set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME ${package_name}-simulator)
endif()
include(CPack)
