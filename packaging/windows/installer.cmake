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
# starts it in a folder of its own under Documents (the Public Documents of every user when the
# installer ran as administrator), which the installer makes and the uninstaller removes only
# when it is empty: whatever the program wrote there is the user's. (NSIS's single quotes: CPack
# writes these texts into its own configuration between double ones.) CPack's uninstaller
# removes the installer's key below the vendor's, Software\Vestalumen, and leaves the vendor's
# key itself behind, empty. Every user may change what is in the folder (the group Users,
# S-1-5-32-545, given Modify), so the day's log one user began another can go on with.
set(CPACK_NSIS_CREATE_ICONS_EXTRA [[
  CreateDirectory '$DOCUMENTS\\Vestalumen logs'
  nsExec::Exec 'icacls $\\\"$DOCUMENTS\\Vestalumen logs$\\\" /grant *S-1-5-32-545:(OI)(CI)M'
  Pop $0
  SetOutPath '$DOCUMENTS\\Vestalumen logs'
  CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\Vestalumen.lnk' '$INSTDIR\\vestalumen.exe'
  SetOutPath '$INSTDIR'
]])
set(CPACK_NSIS_DELETE_ICONS_EXTRA [[
  Delete '$SMPROGRAMS\\$MUI_TEMP\\Vestalumen.lnk'
  RMDir '$DOCUMENTS\\Vestalumen logs\\Data'
  RMDir '$DOCUMENTS\\Vestalumen logs'
  DeleteRegKey /ifempty SHCTX 'Software\\Vestalumen'
]])
# A 64-bit installer for a 64-bit program: it runs where the program does (under Wine too,
# which without its 32-bit half runs nothing else), and its registry keys land in the view the
# system's own uninstall list reads.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")

# The viewer of the logs has a Start-menu entry of its own.
string(APPEND CPACK_NSIS_CREATE_ICONS_EXTRA [[
  CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\Vestalumen viewer.lnk' '$INSTDIR\\vestalumen-viewer.exe'
]])
string(APPEND CPACK_NSIS_DELETE_ICONS_EXTRA [[
  Delete '$SMPROGRAMS\\$MUI_TEMP\\Vestalumen viewer.lnk'
]])
