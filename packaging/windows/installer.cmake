# The Windows packages: an installer (NSIS, which asks for administrator rights and installs for
# every user) and a zip of the same folder for users without those rights. CPack names them
# vestalumen-<version>-win64.exe and .zip.
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Vestalumen)
# CPack picks the 64-bit Program Files for MSVC builds only.
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# One key for every version, so that a newer installer finds the older one and removes it first.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Vestalumen)
set(CPACK_NSIS_PACKAGE_NAME Vestalumen)
set(CPACK_NSIS_DISPLAY_NAME "Vestalumen ${PROJECT_VERSION}")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/app/icons/vestalumen.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/app/icons/vestalumen.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME vestalumen.exe)
# The GPL asks nothing of whoever only runs the program, so there is no page to agree to; its
# text is LICENSE.txt, the third parties' are in licences\.
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)

# The program writes its log, its pictures and its journals into its working folder. Under
# Program Files a user without administrator rights may write nothing, so the Start-menu entry
# starts it in the Documents of whoever opens the entry: the files of one user are no other
# user's to change, delete or plant. The installer runs once for every user and knows none of
# their Documents, so the entry's Start in is left to Explorer to work out for each user
# (%USERPROFILE%, as Windows' own entries do); $OUTDIR is what NSIS gives the entry as its Start
# in, set here without making the folder SetOutPath would make. The installer makes nothing in
# anyone's Documents and the uninstaller takes nothing from them. (NSIS's single quotes: CPack
# writes these texts into its own configuration between double ones.) CPack's uninstaller
# removes the installer's key below the vendor's, Software\Vestalumen, and leaves the vendor's
# key itself behind, empty.
set(CPACK_NSIS_CREATE_ICONS_EXTRA [[
  StrCpy $OUTDIR '%USERPROFILE%\\Documents'
  CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\Vestalumen.lnk' '$INSTDIR\\vestalumen.exe'
  SectionGetFlags \${autostart} $0
  IntOp $0 $0 & \${SF_SELECTED}
  IntCmp $0 \${SF_SELECTED} 0 vesta_no_autostart vesta_no_autostart
  CreateShortCut '$SMSTARTUP\\Vestalumen.lnk' '$INSTDIR\\vestalumen.exe' '--log'
  vesta_no_autostart:
  SetOutPath '$INSTDIR'
]])
set(CPACK_NSIS_DELETE_ICONS_EXTRA [[
  Delete '$SMPROGRAMS\\$MUI_TEMP\\Vestalumen.lnk'
  Delete '$SMSTARTUP\\Vestalumen.lnk'
  DeleteRegKey /ifempty SHCTX 'Software\\Vestalumen'
]])
# One optional part, off unless chosen on the installer's components page: a shortcut in every
# user's Startup folder that starts the program with --log, so that after a reboot or a power
# cut it logs from its first reading. It starts in the Start-menu entry's folder (the shortcut
# is made right after that entry's, with the same $OUTDIR), and goes with the uninstaller. The part brings a note beside the user's guide that says what it does and how to
# undo it (CPack leaves out a part without files); the program itself is the part that cannot
# be left out. The zip has no components page and no shortcut, so it leaves the note out too.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/autostart.txt DESTINATION doc COMPONENT autostart)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_per_generator.cmake)
set(CPACK_COMPONENTS_ALL Unspecified autostart)
set(CPACK_COMPONENT_UNSPECIFIED_DISPLAY_NAME "Vestalumen")
set(CPACK_COMPONENT_UNSPECIFIED_REQUIRED ON)
set(CPACK_COMPONENT_AUTOSTART_DISPLAY_NAME "Start with Windows and log from the start")
set(CPACK_COMPONENT_AUTOSTART_DESCRIPTION
    "Starts Vestalumen with LOG DATA ticked whenever someone logs on to Windows.")
set(CPACK_COMPONENT_AUTOSTART_DISABLED ON)

# A 64-bit installer for a 64-bit program: it runs where the program does (under Wine too,
# which without its 32-bit half runs nothing else), and its registry keys land in the view the
# system's own uninstall list reads.
# CPack writes its own defines over CPACK_NSIS_DEFINES once the installer has parts, so the
# target goes on the line after the compressor's, the one place ahead of everything compressed
# that takes text as it is.
set(CPACK_NSIS_COMPRESSOR "lzma\n  Target amd64-unicode")

# The viewer of the logs has a Start-menu entry of its own, started where the program's entry
# starts the program, so that its file dialog opens where the logs are.
string(APPEND CPACK_NSIS_CREATE_ICONS_EXTRA [[
  StrCpy $OUTDIR '%USERPROFILE%\\Documents'
  CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\Vestalumen viewer.lnk' '$INSTDIR\\vestalumen-viewer.exe'
  SetOutPath '$INSTDIR'
]])
string(APPEND CPACK_NSIS_DELETE_ICONS_EXTRA [[
  Delete '$SMPROGRAMS\\$MUI_TEMP\\Vestalumen viewer.lnk'
]])
