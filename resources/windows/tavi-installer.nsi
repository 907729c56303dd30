; The per-user installer of the Tavi desktop client, built on Linux by tools/make-package:
;   makensis -DVERSION=<x.y.z> -DFILES=<release folder> -DOUTFILE=<installer> -DICON=<tavi.ico>
;            [-DWITH_LOADER] tavi-installer.nsi
; It installs into %LOCALAPPDATA%\Programs\Tavi without administrator rights, so that the client's
; own updater can replace its files there; a Start-menu shortcut and an uninstaller registered for
; the user. /S installs and uninstalls silently. The user's data (%APPDATA%\Tavi and the browser
; profile under %LOCALAPPDATA%\Tavi) is left alone by both.
;
; A running client (closing it keeps it in the tray) holds its files: both first ask it to quit
; the way the Restart Manager asks a program to make way for an installer (WM_QUERYENDSESSION and
; WM_ENDSESSION with ENDSESSION_CLOSEAPP to its main window; the client saves its state and ends),
; and wait for its files to be free. A file that cannot be replaced fails the installation (exit
; code 2) with a message that says why; it is never skipped.

; A 64-bit installer for a 64-bit client (and Wine's 64-bit prefix runs it without wow64).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include LogicLib.nsh
!include FileFunc.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavi"
!define SCHEME_KEY "Software\Classes\tavi"
!define PUBLISHER "The Tavi developers"
!define MAIN_WINDOW_CLASS "TaviMainWindow"
!define ENDSESSION_CLOSEAPP 0x00000001
!define QUIT_WAIT_ROUNDS 150  ; of 100 ms: the client gets 15 seconds to end and free its files
; Where the WebView2 Runtime records its version ("pv"): per machine (its 32-bit view on 64-bit
; Windows, or the native one) or, installed without administrator rights, per user.
!define WEBVIEW2_CLIENT_KEY "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "Tavi"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tavi"
ShowInstDetails nevershow
ShowUninstDetails nevershow
; A file that cannot be written offers Retry and Cancel, never Ignore; a silent run cancels.
AllowSkipFiles off

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Tavi"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Tavi ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tavi.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(RUN_TAVI)"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

LangString RUN_TAVI ${LANG_ENGLISH} "Run Tavi"
LangString RUN_TAVI ${LANG_RUSSIAN} "Запустить Tavi"
LangString STILL_RUNNING ${LANG_ENGLISH} "Tavi is still running and did not quit when asked, so $R9 \
  cannot be replaced. Quit Tavi (its tray icon, Quit) and run this setup again."
LangString STILL_RUNNING ${LANG_RUSSIAN} "Tavi всё ещё работает и не завершилась по просьбе установщика, \
  поэтому файл $R9 нельзя заменить. Завершите Tavi (значок в трее, «Выход») и запустите установку снова."
LangString NO_WEBVIEW2 ${LANG_ENGLISH} "Tavi is installed, but the Microsoft Edge WebView2 Runtime that it \
  needs to show its window is not installed on this computer. Install the runtime from \
  ${WEBVIEW2_DOWNLOAD} and then start Tavi."
LangString NO_WEBVIEW2 ${LANG_RUSSIAN} "Tavi установлена, но на этом компьютере нет среды Microsoft Edge \
  WebView2 Runtime, без которой Tavi не может показать своё окно. Установите её со страницы \
  ${WEBVIEW2_DOWNLOAD} и затем запустите Tavi."

; Asks every running client of this user to quit and waits until its window is gone.
!macro QUIT_RUNNING_CLIENT
  StrCpy $R1 0
  ${Do}
    FindWindow $R0 "${MAIN_WINDOW_CLASS}"
    ${If} $R0 = 0
      ${Break}
    ${EndIf}
    ${If} $R1 = 0
      SendMessage $R0 ${WM_QUERYENDSESSION} 0 ${ENDSESSION_CLOSEAPP} $R2 /TIMEOUT=5000
      SendMessage $R0 ${WM_ENDSESSION} 1 ${ENDSESSION_CLOSEAPP} $R2 /TIMEOUT=5000
    ${EndIf}
    Sleep 100
    IntOp $R1 $R1 + 1
    ${If} $R1 >= ${QUIT_WAIT_ROUNDS}
      ${Break}
    ${EndIf}
  ${Loop}
!macroend

; Waits until the installed file may be written (a process that is still ending holds it for a
; moment); fails the run with the reason when it stays held.
!macro REQUIRE_REPLACEABLE name
  ${If} ${FileExists} "$INSTDIR\${name}"
    StrCpy $R1 0
    ${Do}
      ClearErrors
      FileOpen $R0 "$INSTDIR\${name}" a
      ${IfNot} ${Errors}
        FileClose $R0
        ${Break}
      ${EndIf}
      Sleep 100
      IntOp $R1 $R1 + 1
      ${If} $R1 >= ${QUIT_WAIT_ROUNDS}
        StrCpy $R9 "$INSTDIR\${name}"
        MessageBox MB_OK|MB_ICONSTOP "$(STILL_RUNNING)" /SD IDOK
        DetailPrint "$(STILL_RUNNING)"
        Abort
      ${EndIf}
    ${Loop}
  ${EndIf}
!macroend

; $R0: the version the WebView2 Runtime recorded, empty when none is installed.
!macro READ_WEBVIEW2_VERSION root key
  ${If} $R0 == ""
  ${OrIf} $R0 == "0.0.0.0"
    ClearErrors
    ReadRegStr $R0 ${root} "${key}" "pv"
    ${If} ${Errors}
      StrCpy $R0 ""
    ${EndIf}
  ${EndIf}
!macroend

Function WarnWithoutWebView2
  StrCpy $R0 ""
  !insertmacro READ_WEBVIEW2_VERSION HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT_KEY}"
  !insertmacro READ_WEBVIEW2_VERSION HKLM "SOFTWARE\${WEBVIEW2_CLIENT_KEY}"
  !insertmacro READ_WEBVIEW2_VERSION HKCU "Software\${WEBVIEW2_CLIENT_KEY}"
  ${If} $R0 == ""
  ${OrIf} $R0 == "0.0.0.0"
    DetailPrint "$(NO_WEBVIEW2)"
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(NO_WEBVIEW2)" /SD IDOK
  ${EndIf}
FunctionEnd

Section "Tavi"
  SetShellVarContext current
  !insertmacro QUIT_RUNNING_CLIENT
  !insertmacro REQUIRE_REPLACEABLE "tavi.exe"
  !insertmacro REQUIRE_REPLACEABLE "WebView2Loader.dll"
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
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0  ; in KB

  Call WarnWithoutWebView2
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

  !insertmacro QUIT_RUNNING_CLIENT
  !insertmacro REMOVE_PROGRAM_FILE "tavi.exe"
  !insertmacro REMOVE_PROGRAM_FILE "WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tavi.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
