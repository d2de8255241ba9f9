# The one-folder layout: every program stands beside the resources it reads,
# in the build tree (${GRIMASKA_APP_DIR}) as in an installation
# (<prefix>/${GRIMASKA_INSTALL_DIR}), and <prefix>/bin holds a link to it so
# that it can be started by name from a shell. The programs find their folder
# through their own executable path, which the kernel gives with the links
# resolved, so a link in bin is enough.
include_guard(GLOBAL)

if(NOT DEFINED GRIMASKA_APP_DIR)
  set(GRIMASKA_APP_DIR ${CMAKE_BINARY_DIR}/app)
endif()
if(NOT DEFINED GRIMASKA_INSTALL_DIR)
  set(GRIMASKA_INSTALL_DIR lib/grimaska)
endif()

# grimaska_add_program(<target> ICON <png> COMMENT <text>): <target> is an
# executable whose file name is the program's name (GrimaskaRUN,
# GrimaskaPhoto, Pagefolio). The installation also gets a desktop entry and
# the icon, so that the program shows in the desktop's application menu.
function(grimaska_add_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ICON;COMMENT" "")
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${GRIMASKA_APP_DIR})
  install(TARGETS ${target} RUNTIME DESTINATION ${GRIMASKA_INSTALL_DIR})
  # A relative link keeps the installed tree relocatable (DESTDIR, moved prefix).
  file(RELATIVE_PATH to_program /bin /${GRIMASKA_INSTALL_DIR})
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(REMOVE \"\${bin}/$<TARGET_FILE_NAME:${target}>\")
    message(STATUS \"Installing: \${bin}/$<TARGET_FILE_NAME:${target}> -> ${to_program}/$<TARGET_FILE_NAME:${target}>\")
    file(CREATE_LINK \"${to_program}/$<TARGET_FILE_NAME:${target}>\"
         \"\${bin}/$<TARGET_FILE_NAME:${target}>\" SYMBOLIC)
  ")
  if(arg_ICON)
    set(entry ${CMAKE_CURRENT_BINARY_DIR}/${target}.desktop)
    file(WRITE ${entry} "[Desktop Entry]
Type=Application
Name=${target}
Comment=${arg_COMMENT}
Exec=${target}
Icon=${target}
Terminal=false
Categories=Graphics;
")
    install(FILES ${entry} DESTINATION share/applications)
    install(FILES ${arg_ICON} DESTINATION share/pixmaps RENAME ${target}.png)
  endif()
endfunction()
