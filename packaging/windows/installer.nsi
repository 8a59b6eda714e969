; The Windows installer (NSIS 3, makensis -INPUTCHARSET UTF8): both builds,
; the read-me and the licences under %LOCALAPPDATA%\Programs\bookcull, for
; the user who runs it and without administrator rights; Start-menu entries
; for each build and for each build's preview-then-confirm (-i); one entry on
; the right-click menu of folders and of a folder's background, which runs
; the EPUB-first build with -i on that folder; an entry in Apps & features.
; An installer run over an installed bookcull (of any version) first runs the
; uninstaller of that one. The uninstaller removes exactly what the
; installer added. /S installs or uninstalls silently.
;
; SETTINGS names a file that defines VERSION (x.y.z), STAGED (the installed
; tree of the Windows build: epub-first\, mobi-first\, the read-me and the
; licences), ICON and OUTFILE; VERSION and OUTFILE may be given on the
; command line instead (-DVERSION=... -DOUTFILE=...).

Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "${SETTINGS}"
!include MUI2.nsh
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\bookcull"
!define FOLDER_MENU_KEY "Software\Classes\Directory\shell\bookcull"
!define BACKGROUND_MENU_KEY "Software\Classes\Directory\Background\shell\bookcull"
!define FOLDER_MENU_LABEL "用 bookcull 整理（先预览）"
!define START_MENU "$SMPROGRAMS\书库去重"
!define PUBLISHER "bookcull contributors"

Name "书库去重 bookcull ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\bookcull"
; A newer installer goes where the installed one is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "bookcull ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "bookcull"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileDescription" "书库去重 bookcull ${VERSION} 安装程序"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Copyright (c) bookcull contributors, MIT License"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; A Start-menu entry that starts `build` with `arguments`, in the user's
; own folder (where a relative answer is taken from).
!macro StartMenuEntry name build arguments description
  CreateShortcut "${START_MENU}\${name}.lnk" "$INSTDIR\${build}\bookcull.exe" "${arguments}" \
    "$INSTDIR\${build}\bookcull.exe" 0 SW_SHOWNORMAL "" "${description}"
!macroend

Section
  ; The installed bookcull goes first, by its own uninstaller, run in its
  ; folder (_?=) so that this waits for it.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
    RMDir "$0"
    RMDir "$0\.."
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${STAGED}/README.txt"
  File "${STAGED}/LICENSE.txt"
  File "${STAGED}/xxHash-LICENSE.txt"
  File "${STAGED}/utf8proc-LICENSE.txt"
  File "${STAGED}/Unicode-data-LICENSE.txt"
  File "${STAGED}/zlib-LICENSE.txt"
  File "${STAGED}/expat-LICENSE.txt"
  SetOutPath "$INSTDIR\epub-first"
  File "${STAGED}/epub-first/bookcull.exe"
  File "${STAGED}/epub-first/预览后确认.cmd"
  SetOutPath "$INSTDIR\mobi-first"
  File "${STAGED}/mobi-first/bookcull.exe"
  File "${STAGED}/mobi-first/预览后确认.cmd"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  SetOutPath "$PROFILE"
  CreateDirectory "${START_MENU}"
  !insertmacro StartMenuEntry "书库去重（EPUB 优先）" epub-first "" "选择书库文件夹，同名的书只保留一本（EPUB 优先）"
  !insertmacro StartMenuEntry "书库去重（MOBI 优先）" mobi-first "" "选择书库文件夹，同名的书只保留一本（MOBI 优先）"
  !insertmacro StartMenuEntry "预览后确认（EPUB 优先）" epub-first "-i" "先列出会删除的文件，确认后才删除（EPUB 优先）"
  !insertmacro StartMenuEntry "预览后确认（MOBI 优先）" mobi-first "-i" "先列出会删除的文件，确认后才删除（MOBI 优先）"

  ; The right-click entry: the preview, then one question. "\." after the
  ; folder, since the C runtime would take the '\' of a drive root ("D:\")
  ; together with the closing quote for a quote in the name.
  WriteRegStr HKCU "${FOLDER_MENU_KEY}" "" "${FOLDER_MENU_LABEL}"
  WriteRegStr HKCU "${FOLDER_MENU_KEY}" "Icon" "$INSTDIR\epub-first\bookcull.exe"
  WriteRegStr HKCU "${FOLDER_MENU_KEY}\command" "" '"$INSTDIR\epub-first\bookcull.exe" -i -- "%V\."'
  WriteRegStr HKCU "${BACKGROUND_MENU_KEY}" "" "${FOLDER_MENU_LABEL}"
  WriteRegStr HKCU "${BACKGROUND_MENU_KEY}" "Icon" "$INSTDIR\epub-first\bookcull.exe"
  WriteRegStr HKCU "${BACKGROUND_MENU_KEY}\command" "" '"$INSTDIR\epub-first\bookcull.exe" -i -- "%V\."'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "书库去重 bookcull"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\epub-first\bookcull.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize 0 $1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

; A registry key that is left empty (no subkeys, no values) once bookcull's
; entry is gone was made for it; another program's is kept.
!macro RemoveKeyIfEmpty key
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU "${key}"
!macroend

Section "Uninstall"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\xxHash-LICENSE.txt"
  Delete "$INSTDIR\utf8proc-LICENSE.txt"
  Delete "$INSTDIR\Unicode-data-LICENSE.txt"
  Delete "$INSTDIR\zlib-LICENSE.txt"
  Delete "$INSTDIR\expat-LICENSE.txt"
  Delete "$INSTDIR\epub-first\bookcull.exe"
  Delete "$INSTDIR\epub-first\预览后确认.cmd"
  Delete "$INSTDIR\mobi-first\bookcull.exe"
  Delete "$INSTDIR\mobi-first\预览后确认.cmd"
  RMDir "$INSTDIR\epub-first"
  RMDir "$INSTDIR\mobi-first"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: a file the user put there stays, with its folder. So
  ; does the folder that holds it (%LOCALAPPDATA%\Programs), made for it when
  ; no other program had made it.
  RMDir "$INSTDIR"
  RMDir "$INSTDIR\.."

  Delete "${START_MENU}\书库去重（EPUB 优先）.lnk"
  Delete "${START_MENU}\书库去重（MOBI 优先）.lnk"
  Delete "${START_MENU}\预览后确认（EPUB 优先）.lnk"
  Delete "${START_MENU}\预览后确认（MOBI 优先）.lnk"
  RMDir "${START_MENU}"

  DeleteRegKey HKCU "${FOLDER_MENU_KEY}"
  DeleteRegKey HKCU "${BACKGROUND_MENU_KEY}"
  !insertmacro RemoveKeyIfEmpty "Software\Classes\Directory\Background\shell"
  !insertmacro RemoveKeyIfEmpty "Software\Classes\Directory\Background"
  !insertmacro RemoveKeyIfEmpty "Software\Classes\Directory\shell"
  !insertmacro RemoveKeyIfEmpty "Software\Classes\Directory"
  !insertmacro RemoveKeyIfEmpty "Software\Classes"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  !insertmacro RemoveKeyIfEmpty "Software\Microsoft\Windows\CurrentVersion\Uninstall"
SectionEnd
