; The per-user installer of the Tavi desktop client, built on Linux by tools/make-package:
;   makensis -DVERSION=<x.y.z> -DFILES=<release folder> -DOUTFILE=<installer> [-DWITH_LOADER] tavi-installer.nsi
; It installs into %LOCALAPPDATA%\Programs\Tavi without administrator rights, so that the client's
; own updater can replace its files there; a Start-menu shortcut and an uninstaller registered for
; the user. /S installs and uninstalls silently. The user's data (%APPDATA%\Tavi and the browser
; profile under %LOCALAPPDATA%\Tavi) is left alone by both.

; A 64-bit installer for a 64-bit client (and Wine's 64-bit prefix runs it without wow64).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavi"
!define SCHEME_KEY "Software\Classes\tavi"
!define PUBLISHER "The Tavi developers"

Name "Tavi"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tavi"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Tavi"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Tavi ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Tavi"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${FILES}\tavi.exe"
!ifdef WITH_LOADER
  File "${FILES}\WebView2Loader.dll"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Tavi.lnk" "$INSTDIR\tavi.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tavi"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavi.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The files of one installed program and what its updater leaves beside them.
!macro REMOVE_PROGRAM_FILE name
  Delete "$INSTDIR\${name}"
  Delete "$INSTDIR\${name}.old"
  Delete "$INSTDIR\${name}.update"
  Delete "$INSTDIR\${name}.part"
!macroend

Section "Uninstall"
  SetShellVarContext current
  ; The client registers tavi:// for itself at every start; the registration goes with this
  ; installation, but one that a copy elsewhere made for itself stays.
  ReadRegStr $0 HKCU "${SCHEME_KEY}\shell\open\command" ""
  StrCmp $0 '"$INSTDIR\tavi.exe" -- "%1"' 0 scheme_done
    DeleteRegKey HKCU "${SCHEME_KEY}"
  scheme_done:

  !insertmacro REMOVE_PROGRAM_FILE "tavi.exe"
  !insertmacro REMOVE_PROGRAM_FILE "WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tavi.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
