; The Windows installer: the program, its default skin and the shortcut the
; start-up entry names, all in one folder of the user's choice; a Start-menu
; entry; an uninstaller listed in Add/Remove Programs. /S installs silently.
;
;   makensis -DSOURCE_DIR=<folder with Brivanta.exe and Skin.skf>
;            -DOUTFILE=<setup.exe> -DVERSION=3.7.0 brivanta.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "x64.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Brivanta"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; A later install goes where the earlier one went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PRODUCT}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Brivanta"
  SetOutPath "$INSTDIR"
  File "${SOURCE_DIR}/Brivanta.exe"
  File "${SOURCE_DIR}/Skin.skf"
  ; The start-up entry starts the program through this shortcut; its working
  ; folder is the program's, where the skin and the settings file are.
  CreateShortcut "$INSTDIR\Brivanta.lnk" "$INSTDIR\Brivanta.exe" "" "$INSTDIR\Brivanta.exe" 0
  CreateShortcut "$SMPROGRAMS\Brivanta.lnk" "$INSTDIR\Brivanta.exe" "" "$INSTDIR\Brivanta.exe" 0

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Brivanta.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the installer put there. The user's own things stay: the
; preferences under HKEY_CURRENT_USER, a start-up entry, the settings file
; the program wrote next to itself; the folder goes only when empty.
Section "Uninstall"
  Delete "$INSTDIR\Brivanta.exe"
  Delete "$INSTDIR\Skin.skf"
  Delete "$INSTDIR\Brivanta.lnk"
  Delete "$INSTDIR\Uninstall.exe"
  Delete "$SMPROGRAMS\Brivanta.lnk"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
