; The installer of "Самоподготовка BUFR" (Praktikon) for a station PC.
;
; The program finds everything relative to its own folder: its bin folder is <tool>\bin, the
; sample templates are in <tool>\data, and the coding program must be in <tool>\..\bin (the
; folder "bin" beside the tool's folder). So the installer asks for the tool's folder and accepts
; it only where sondix.exe is found there.
;
; Built by installer/package (scripts/release):
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0 -DTARGET=amd64-unicode -DARCH=win64
;            -DFILES=<files.nsh> -DRIGHTS=<rights.nsh> -DOUTFILE=<setup.exe> [-DSIGN=<installer/sign>]
;            installer/praktikon.nsi
; FILES defines PK_EACH_FOLDER and PK_EACH_FILE, generated from the release tree, so that the
; installer, the uninstaller and the zip hold one list of files. RIGHTS is the build's rights plan
; (installer/RightsPlan.cpp): what the program writes, taken from the system catalogue.
;
; Ordinary users may change only what the program writes; everything else in the tool's folder
; is the administrators'. So the installer never writes, grants or deletes through a link: every
; path it acts on is first opened as itself and must resolve to where it lies in the tool's
; folder. (Under Wine 8 a link made on the host to a file is not shown as a link, and deleting a
; host link through Windows calls, even through a handle to the link itself, deletes what it
; leads to: the comparison of resolved paths leaves such a link alone.)

!ifndef VERSION | TARGET | ARCH | FILES | RIGHTS | OUTFILE
  !error "VERSION, TARGET, ARCH, FILES, RIGHTS and OUTFILE must be defined"
!endif

Unicode true
Target ${TARGET}
; The tests pack with zlib (-DCOMPRESSOR=zlib), four times faster to make; a release with LZMA.
!ifndef COMPRESSOR
  !define COMPRESSOR "/SOLID lzma"
!endif
SetCompressor ${COMPRESSOR}
; The files' own dates are left out, so that two builds of one commit give the same installer.
SetDateSave off
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include ${FILES}
!include ${RIGHTS}

!define PRODUCT "Самоподготовка BUFR"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Praktikon"
!define SHORTCUT "${PRODUCT}.lnk"
!define GUIDE_SHORTCUT "${PRODUCT} - руководство.lnk"
!define GUIDE "doc\rukovodstvo.html"
; The class of the program's main window: a running program is found by it.
!define MAIN_WINDOW_CLASS "Tevalon#Trainee"
; Exit statuses of a silent run besides 0 (README and the guide list them).
!define EXIT_FOLDER 2  ; the folder, or an entry in it, cannot be the tool's (found at the start:
                       ; nothing written)
!define EXIT_BUSY 3    ; the program runs, or a file cannot be written; the earlier version stays
!define EXIT_RIGHTS 4  ; icacls failed; the earlier version stays

Name "${PRODUCT} ${VERSION}"
Caption "${PRODUCT} ${VERSION}: установка"
UninstallCaption "${PRODUCT} ${VERSION}: удаление"
BrandingText "Praktikon ${VERSION}"
OutFile "${OUTFILE}"
; SIGN (installer/package, with a certificate): the command that signs a file in place. The
; uninstaller is written into the installer at build time; it is signed there, before it is packed.
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"'
!endif
!if ${ARCH} == win64
  InstallDir "$PROGRAMFILES64\Sondix\praktikon"
!else
  InstallDir "$PROGRAMFILES\Sondix\praktikon"
!endif
; An installed copy is updated where it is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "Praktikon"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileDescription" "${PRODUCT}: установка"
VIAddVersionKey /LANG=1049 "CompanyName" "Praktikon"
VIAddVersionKey /LANG=1049 "LegalCopyright" "Praktikon"

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Программа установит «${PRODUCT}» ${VERSION} — тренажёр для подготовки сообщений BUFR и телеграмм программой кодирования Sondix.$\r$\n$\r$\nПрограмма кодирования Sondix должна быть уже установлена: «${PRODUCT}» ставится в папку рядом с папкой bin программы Sondix.$\r$\n$\r$\nНажмите «Далее», чтобы продолжить."
!define MUI_WELCOMEPAGE_TITLE "Установка программы «${PRODUCT}» ${VERSION}"
!define MUI_WELCOMEPAGE_TITLE_3LINES
!insertmacro MUI_PAGE_WELCOME
Page custom FolderPageCreate FolderPageLeave
; (Declared before the pages that show them.) Of the run: the pages' titles for a first installation or an update.
Var PkRunTitle
Var PkRunWhat
Var PkRunDone
Var PkFromVersion
; Of a removal: what it left, for its last page.
Var PkStayed
; (NSIS's own texts put the program's name in the wrong case; an update says it updates.)
!define MUI_PAGE_HEADER_TEXT "$PkRunTitle"
!define MUI_PAGE_HEADER_SUBTEXT "Подождите, идёт $PkRunWhat…"
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "$PkRunTitle"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Программа «${PRODUCT}» $PkRunDone."
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Программа «${PRODUCT}» $PkRunDone"
!define MUI_FINISHPAGE_TITLE_3LINES
!define MUI_FINISHPAGE_TEXT "«${PRODUCT}» ${VERSION} в папке$\r$\n$INSTDIR.$\r$\n$\r$\nЗапускайте её ярлыком «${PRODUCT}» в меню «Пуск»."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Запустить «${PRODUCT}»"
!define MUI_FINISHPAGE_RUN_NOTCHECKED
!define MUI_FINISHPAGE_RUN_FUNCTION RunProgram
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\${GUIDE}"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Открыть руководство"
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_HEADER_TEXT "Удаление программы «${PRODUCT}» ${VERSION}"
!define MUI_PAGE_HEADER_SUBTEXT "Программа «${PRODUCT}» будет удалена с компьютера."
!define MUI_UNCONFIRMPAGE_TEXT_TOP "Программа «${PRODUCT}» ${VERSION} будет удалена из папки, указанной ниже. Нажмите «Удалить», чтобы продолжить."
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_HEADER_TEXT "Удаление программы «${PRODUCT}» ${VERSION}"
!define MUI_PAGE_HEADER_SUBTEXT "Подождите, идёт удаление программы «${PRODUCT}»…"
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Программа «${PRODUCT}» удалена"
!define MUI_FINISHPAGE_TITLE_3LINES
!define MUI_FINISHPAGE_TEXT "$PkStayed"
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "Russian"

Var FolderField
Var DesktopBox
Var WantDesktop
Var FolderProblem
Var FolderForeign  ; what is in a folder that the tool may not take: the first names
Var FolderForeignCount
; The tool's folder as the system resolves it ("\\?\C:\..."): the real path of every entry below
; it is this and the entry's names.
Var RootFinal
; Of one entry: PkPath its path, PkExpect the real path it must have ("" for any);
; PkInspect sets PkKind (missing, unknown, link, dir or file), PkAttr, PkFinal and PkLinks;
; PkRemove sets PkResult ("" once it is gone, else why it stays).
Var PkPath
Var PkExpect
Var PkKind
Var PkAttr
Var PkFinal
Var PkLinks
Var PkResult
Var PkName
Var PkKnown
Var PkArgs
Var PkFailed
Var PkIndex
Var PkLimit
Var PkLeft
Var PkHash
Var PkAside
; Of an update: the templates in data kept as an instructor changed them ("|NAME|..."), and the
; lines of the message that tells so.
Var PkKept
Var PkKeptText
; Of a removal: the templates changed since they were installed, one line each.
Var PkChanged

!define SHARE_ALL 7
!define OPEN_EXISTING 3
; FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT: folders too, and a link itself.
!define OPEN_AS_ITSELF 0x02200000
!define ATTR_READONLY 0x1
!define ATTR_DIRECTORY 0x10
!define ATTR_REPARSE 0x400
; What each installation put in data, NAME = SHA-256 (PK_EACH_DATA_FILE's form): an update tells
; from it which templates an instructor has changed since.
!define DATA_KEY "${UNINSTALL_KEY}\DataFiles"

; The kinds of the rights plan's entries (rights.nsh) that the program writes, as against the tool's
; folder and the release's folders: !ifdef PK_WRITTEN_${KIND}.
!define PK_WRITTEN_folder
!define PK_WRITTEN_file

; Sets PkPath and PkExpect to the entry NAME (with SUFFIX) in the tool's folder DIR ("" for the
; folder itself).
!macro PK_ENTRY DIR NAME SUFFIX
  !if "${DIR}" == ""
    StrCpy $PkPath "$INSTDIR\${NAME}${SUFFIX}"
    StrCpy $PkExpect "$RootFinal\${NAME}${SUFFIX}"
  !else
    StrCpy $PkPath "$INSTDIR\${DIR}\${NAME}${SUFFIX}"
    StrCpy $PkExpect "$RootFinal\${DIR}\${NAME}${SUFFIX}"
  !endif
!macroend

; Stops the installation or removal with a message (in the details, and in a box unless silent)
; and the exit status.
!macro PK_FAIL STATUS TEXT
  DetailPrint "${TEXT}"
  MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
  SetErrorLevel ${STATUS}
  Abort
!macroend

; A file of the release that exists but cannot be opened for writing alone: a running program
; or another holder has it open, or it is read-only. The first one goes to PkFailed.
!macro PK_CHECK_FREE DIR NAME SRC
  ${If} $PkFailed == ""
    !insertmacro PK_ENTRY "${DIR}" "${NAME}" ""
    System::Call 'kernel32::CreateFileW(w "$PkPath", i 0xC0000000, i 0, p 0, i ${OPEN_EXISTING}, i 0, p 0) p.r0 ?e'
    Pop $1
    ${If} $0 == -1
      ${If} $1 <> 2
      ${AndIf} $1 <> 3
        StrCpy $PkFailed $PkPath
        StrCpy $PkResult $1
      ${EndIf}
    ${Else}
      System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
  ${EndIf}
!macroend

!macro PK_COMMON_FUNCTIONS UN
; PkAttr, PkLinks and PkFinal of the open handle $0.
Function ${UN}PkDescribe
  Push $1
  Push $2
  Push $3
  System::Call '*(i, i, i, i, i, i, i, i, i, i, i, i, i) p.r1'
  System::Call 'kernel32::GetFileInformationByHandle(p r0, p r1) i.r2'
  System::Call '*$1(i .r3, i, i, i, i, i, i, i, i, i, i .s)'
  Pop $PkLinks
  System::Free $1
  ${If} $2 = 0
    StrCpy $PkAttr -2
  ${Else}
    StrCpy $PkAttr $3
  ${EndIf}
  System::Call 'kernel32::GetFinalPathNameByHandleW(p r0, w .r1, i ${NSIS_MAX_STRLEN}, i 0) i.r2'
  ${If} $2 > 0
  ${AndIf} $2 < ${NSIS_MAX_STRLEN}
    StrCpy $PkFinal $1
  ${Else}
    StrCpy $PkFinal ""
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; What $PkPath is, without following it: PkKind is "link" for a link (a reparse point, or an
; entry whose real path is not $PkExpect), else dir or file; missing, or unknown when it
; cannot be opened.
Function ${UN}PkInspect
  Push $0
  Push $1
  System::Call 'kernel32::CreateFileW(w "$PkPath", i 0x80, i ${SHARE_ALL}, p 0, i ${OPEN_EXISTING}, i ${OPEN_AS_ITSELF}, p 0) p.r0 ?e'
  Pop $1
  StrCpy $PkFinal ""
  StrCpy $PkLinks 0
  ${If} $0 == -1
    StrCpy $PkAttr -1
    StrCpy $PkKind missing
    ${If} $1 <> 2
    ${AndIf} $1 <> 3
      StrCpy $PkKind unknown
    ${EndIf}
  ${Else}
    Call ${UN}PkDescribe
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} $PkAttr < 0
    ${OrIf} $PkFinal == ""
      StrCpy $PkKind unknown
    ${Else}
      IntOp $1 $PkAttr & ${ATTR_REPARSE}
      ${If} $1 <> 0
        StrCpy $PkKind link
      ${ElseIf} $PkExpect != ""
      ${AndIf} $PkFinal != $PkExpect
        StrCpy $PkKind link
      ${Else}
        IntOp $1 $PkAttr & ${ATTR_DIRECTORY}
        ${If} $1 <> 0
          StrCpy $PkKind dir
        ${Else}
          StrCpy $PkKind file
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Deletes $PkPath itself, a file, an empty folder or a link (the link, not what it leads to),
; through a handle that is checked to be that entry at $PkExpect: under Wine that is not so for a
; link made on the host, which therefore stays. PkResult: "" when gone (PkKind "missing" when it
; was never there).
Function ${UN}PkRemove
  Push $0
  Push $1
  Push $2
  ; DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES
  System::Call 'kernel32::CreateFileW(w "$PkPath", i 0x10180, i ${SHARE_ALL}, p 0, i ${OPEN_EXISTING}, i ${OPEN_AS_ITSELF}, p 0) p.r0 ?e'
  Pop $1
  StrCpy $PkResult ""
  StrCpy $PkKind ""
  ${If} $0 == -1
    ${If} $1 <> 2
    ${AndIf} $1 <> 3
      StrCpy $PkResult "ошибка $1"
    ${Else}
      StrCpy $PkKind missing
    ${EndIf}
  ${Else}
    Call ${UN}PkDescribe
    ${If} $PkFinal != $PkExpect
      StrCpy $1 $PkFinal "" 4
      StrCpy $PkResult "ссылка на $1"
    ${Else}
      IntOp $1 $PkAttr & ${ATTR_READONLY}
      IntOp $2 $PkAttr & ${ATTR_DIRECTORY}
      ${If} $1 <> 0
      ${AndIf} $2 = 0
        ; FILE_BASIC_INFO with the times unchanged and the read-only attribute off.
        IntOp $1 $PkAttr & 0xFFFFFFFE
        ${IfThen} $1 = 0 ${|} StrCpy $1 0x80 ${|}
        System::Call '*(l 0, l 0, l 0, l 0, i r1, i 0) p.r2'
        System::Call 'kernel32::SetFileInformationByHandle(p r0, i 0, p r2, i 40)'
        System::Free $2
      ${EndIf}
      ; FileDispositionInfo: deleted when the handle closes.
      System::Call 'kernel32::SetFileInformationByHandle(p r0, i 4, *i 1, i 1) i.r1 ?e'
      Pop $2
      ${If} $1 = 0
        StrCpy $PkResult "ошибка $2"
        ${IfThen} $2 = 145 ${|} StrCpy $PkResult "папка не пуста" ${|}
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} $PkResult == ""
      System::Call 'kernel32::GetFileAttributesW(w "$PkPath") i.r1'
      ${IfThen} $1 <> -1 ${|} StrCpy $PkResult "не удалось удалить" ${|}
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; PkHash: the SHA-256 of the file $PkPath, as installer/pack.py writes it (eight 32-bit words in
; little-endian order, eight hex digits each), or "" when it cannot be read. (Pointers here may
; not fit NSIS's 32-bit arithmetic, so the digest is read as one structure of eight words.)
Function ${UN}PkHashFile
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  Push $9
  StrCpy $PkHash ""
  ; GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN
  System::Call 'kernel32::CreateFileW(w "$PkPath", i 0x80000000, i 1, p 0, i ${OPEN_EXISTING}, i 0x08000000, p 0) p.r0'
  ${If} $0 != -1
    ; PROV_RSA_AES, CRYPT_VERIFYCONTEXT; CALG_SHA_256
    System::Call 'advapi32::CryptAcquireContextW(*p .r1, p 0, p 0, i 24, i 0xF0000000) i.r3'
    ${If} $3 <> 0
      System::Call 'advapi32::CryptCreateHash(p r1, i 0x800c, p 0, i 0, *p .r2) i.r3'
      ${If} $3 <> 0
        System::Alloc 65536
        Pop $4
        ${Do}
          System::Call 'kernel32::ReadFile(p r0, p r4, i 65536, *i .r5, p 0) i.r3'
          ${If} $3 = 0
            StrCpy $5 -1
          ${ElseIf} $5 > 0
            System::Call 'advapi32::CryptHashData(p r2, p r4, i r5, i 0) i.r3'
            ${IfThen} $3 = 0 ${|} StrCpy $5 -1 ${|}
          ${EndIf}
        ${LoopUntil} $5 <= 0
        ${If} $5 = 0
          ; HP_HASHVAL
          System::Call 'advapi32::CryptGetHashParam(p r2, i 2, p r4, *i 32, i 0) i.r3'
          ${If} $3 <> 0
            System::Call '*$4(i .r1, i .r3, i .r5, i .r6, i .r7, i .r8, i .r9, i .s)'
            Pop $PkHash
            IntFmt $PkHash "%08x" $PkHash
            IntFmt $9 "%08x" $9
            StrCpy $PkHash "$9$PkHash"
            IntFmt $8 "%08x" $8
            StrCpy $PkHash "$8$PkHash"
            IntFmt $7 "%08x" $7
            StrCpy $PkHash "$7$PkHash"
            IntFmt $6 "%08x" $6
            StrCpy $PkHash "$6$PkHash"
            IntFmt $5 "%08x" $5
            StrCpy $PkHash "$5$PkHash"
            IntFmt $3 "%08x" $3
            StrCpy $PkHash "$3$PkHash"
            IntFmt $1 "%08x" $1
            StrCpy $PkHash "$1$PkHash"
          ${EndIf}
        ${EndIf}
        System::Free $4
        System::Call 'advapi32::CryptDestroyHash(p r2)'
      ${EndIf}
      System::Call 'advapi32::CryptReleaseContext(p r1, i 0)'
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Waits, in an interactive run, until the program is closed and no file of the release is held
; open; a silent run, or "Cancel", stops with nothing changed.
Function ${UN}CheckNotRunning
  ${Do}
    StrCpy $2 ""
    FindWindow $0 "${MAIN_WINDOW_CLASS}"
    ${If} $0 <> 0
      StrCpy $2 "Программа «${PRODUCT}» сейчас запущена."
    ${Else}
      StrCpy $PkFailed ""
      !insertmacro PK_EACH_FILE PK_CHECK_FREE
      !if "${UN}" == ""
        ; (The uninstaller may be running from its own place.)
        !insertmacro PK_CHECK_FREE "" "uninstall.exe" ""
      !endif
      ${If} $PkFailed != ""
        StrCpy $2 "Файл $PkFailed занят другой программой или закрыт для записи (ошибка $PkResult)."
      ${EndIf}
    ${EndIf}
    ${IfThen} $2 == "" ${|} ${ExitDo} ${|}
    DetailPrint "$2"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$2$\r$\n$\r$\nЗакройте программу «${PRODUCT}» (у всех пользователей) и программы, открывшие её файлы, и нажмите «Повтор». Файлы программы пока не изменены." /SD IDCANCEL IDRETRY retry
      DetailPrint "Файлы программы не изменены."
      SetErrorLevel ${EXIT_BUSY}
      Abort
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro PK_COMMON_FUNCTIONS ""
!insertmacro PK_COMMON_FUNCTIONS "un."

; Whether $PkName, a path below the tool's folder, is one the tool makes: PkKnown 1 for a folder or
; file that the program writes, 2 for a folder of the release, else 0.
!macro PK_KNOWN_WRITTEN KIND PATH ARGS
  !ifdef PK_WRITTEN_${KIND}
    ${IfThen} $PkName == "${PATH}" ${|} StrCpy $PkKnown 1 ${|}
  !endif
!macroend
!macro PK_KNOWN_FOLDER DIR
  ${IfThen} $PkName == "${DIR}" ${|} StrCpy $PkKnown 2 ${|}
!macroend
!macro PK_KNOWN_RELEASE_FILE DIR NAME SRC
  ${IfThen} $PkName == "${DIR}\${NAME}" ${|} StrCpy $PkKnown 1 ${|}
!macroend
Function KnownName
  StrCpy $PkKnown 0
  ; (A template that a removal kept because an instructor had changed it.)
  !insertmacro PK_EACH_FILE PK_KNOWN_RELEASE_FILE
  !insertmacro PK_RIGHTS_PLAN PK_KNOWN_WRITTEN
  !insertmacro PK_EACH_FOLDER PK_KNOWN_FOLDER
FunctionEnd

Function NoteForeign
  IntOp $FolderForeignCount $FolderForeignCount + 1
  ${If} $FolderForeignCount <= 5
    ${IfThen} $FolderForeign != "" ${|} StrCpy $FolderForeign "$FolderForeign, " ${|}
    StrCpy $FolderForeign "$FolderForeign$PkName"
  ${EndIf}
FunctionEnd

; Notes what in $INSTDIR\$0 ("" for the folder itself) the tool does not make. What a removal
; that kept the user's data leaves is the tool's: the folders and files the program writes, and
; the release's folders holding no more than those.
Function NoteForeignIn
  Push $1
  Push $2
  Push $3
  ${If} $0 == ""
    StrCpy $1 "$INSTDIR"
  ${Else}
    StrCpy $1 "$INSTDIR\$0"
  ${EndIf}
  FindFirst $2 $3 "$1\*"
  ${DoWhile} $3 != ""
    ${If} $3 != "."
    ${AndIf} $3 != ".."
      ${If} $0 == ""
        StrCpy $PkName $3
      ${Else}
        StrCpy $PkName "$0\$3"
      ${EndIf}
      Call KnownName
      ${If} $PkKnown = 0
        Call NoteForeign
      ${ElseIf} $PkKnown = 2
        Push $0
        StrCpy $0 $PkName
        Call NoteForeignIn
        Pop $0
      ${EndIf}
    ${EndIf}
    FindNext $2 $3
  ${Loop}
  FindClose $2
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; The run's titles: an earlier version in $INSTDIR is updated (from the version it registered).
Function DescribeRun
  StrCpy $PkFromVersion ""
  ${If} ${FileExists} "$INSTDIR\bin\praktikon.exe"
    ReadRegStr $PkFromVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${IfThen} $1 != $INSTDIR ${|} StrCpy $PkFromVersion "" ${|}
    ${IfThen} $PkFromVersion == "" ${|} StrCpy $PkFromVersion "?" ${|}
  ${EndIf}
  ${If} $PkFromVersion == ""
    StrCpy $PkRunTitle "Установка программы «${PRODUCT}» ${VERSION}"
    StrCpy $PkRunWhat "установка программы «${PRODUCT}» ${VERSION}"
    StrCpy $PkRunDone "установлена"
  ${ElseIf} $PkFromVersion == "?"
    StrCpy $PkRunTitle "Обновление до версии ${VERSION}"
    StrCpy $PkRunWhat "обновление программы «${PRODUCT}» до версии ${VERSION}"
    StrCpy $PkRunDone "обновлена до версии ${VERSION}"
  ${Else}
    StrCpy $PkRunTitle "Обновление с версии $PkFromVersion до ${VERSION}"
    StrCpy $PkRunWhat "обновление программы «${PRODUCT}» с версии $PkFromVersion до ${VERSION}"
    StrCpy $PkRunDone "обновлена с версии $PkFromVersion до ${VERSION}"
  ${EndIf}
FunctionEnd

; Sets FolderProblem to the reason why $INSTDIR cannot hold the tool, or to "" when it can (and
; then writes $INSTDIR in its plain form).
Function CheckFolder
  Push $0
  Push $1
  Push $2
  StrCpy $FolderProblem ""
  ; "C:\Sondix\praktikon\" is "C:\Sondix\praktikon".
  StrCpy $0 $INSTDIR
  ${Do}
    StrCpy $2 $0 1 -1
    ${IfThen} $2 != "\" ${|} ${ExitDo} ${|}
    StrCpy $0 $0 -1
  ${Loop}
  ; ".." and the like are resolved where they can be: GetFullPathName gives nothing for a folder
  ; whose parent does not exist.
  GetFullPathName $2 "$0"
  ${IfThen} $2 != "" ${|} StrCpy $0 $2 ${|}
  ${GetParent} "$0" $1
  StrCpy $1 "$1\bin"
  ${If} $0 == ""
    StrCpy $FolderProblem "Укажите папку для программы."
  ${ElseIf} $0 == $1
  ${OrIf} ${FileExists} "$0\sondix.exe"
  ${OrIf} ${FileExists} "$0\bin\sondix.exe"
    StrCpy $FolderProblem "В папке $0 находится программа кодирования Sondix: программу «${PRODUCT}» нужно установить в папку рядом с папкой bin программы Sondix, а не в неё."
  ${ElseIfNot} ${FileExists} "$1\sondix.exe"
    StrCpy $FolderProblem "Рядом с папкой $0 нет программы кодирования: не найден файл$\r$\n$1\sondix.exe$\r$\n$\r$\nПрограмма «${PRODUCT}» устанавливается в папку рядом с папкой bin программы Sondix. Если sondix.exe находится в C:\Sondix\bin, укажите папку C:\Sondix\praktikon."
  ${Else}
    StrCpy $INSTDIR $0
    Call DescribeRun
    StrCpy $PkPath $INSTDIR
    StrCpy $PkExpect ""
    Call PkInspect
    ${If} $PkKind == link
      StrCpy $2 $PkFinal "" 4
      StrCpy $FolderProblem "Папка $INSTDIR — это ссылка на $2. Укажите обычную папку."
    ${ElseIf} $PkKind == file
    ${OrIf} $PkKind == unknown
      StrCpy $FolderProblem "$INSTDIR — не папка, или она недоступна. Укажите другую папку."
    ${ElseIf} $PkKind == dir
    ${AndIfNot} ${FileExists} "$INSTDIR\bin\praktikon.exe"
      ; Not an earlier installation: the folder may hold only what a removal left of one.
      StrCpy $FolderForeign ""
      StrCpy $FolderForeignCount 0
      StrCpy $0 ""
      Call NoteForeignIn
      ${If} $FolderForeignCount > 5
        IntOp $0 $FolderForeignCount - 5
        StrCpy $FolderForeign "$FolderForeign и ещё $0"
      ${EndIf}
      ${If} $FolderForeignCount > 0
        StrCpy $FolderProblem "Папка $INSTDIR не пуста, и программа «${PRODUCT}» в ней не установлена. В папке есть: $FolderForeign.$\r$\n$\r$\nПрограмма устанавливается в новую или пустую папку либо поверх своей прежней версии: укажите другую папку."
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Run as <tool>\uninstall.exe, the installer removes the tool: it writes its uninstaller into a
; folder of its own, runs it on the tool's folder and waits for it, so that its exit status is the
; removal's. (An uninstaller started by hand returns at once: it copies itself away and runs the
; copy without waiting.) This very file stays open while it runs; a second copy of the uninstaller
; removes it, and the folder once empty, as soon as this process has ended.
Function RunRemoval
  InitPluginsDir
  WriteUninstaller "$PLUGINSDIR\remove.exe"
  StrCpy $0 '"$PLUGINSDIR\remove.exe"'
  ${IfThen} ${Silent} ${|} StrCpy $0 "$0 /S" ${|}
  ClearErrors
  ExecWait "$0 _?=$EXEDIR" $1
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "Не удалось запустить удаление программы «${PRODUCT}»." /SD IDOK
    StrCpy $1 ${EXIT_BUSY}
  ${ElseIf} $1 = 0
  ${AndIfNot} ${FileExists} "$EXEDIR\bin\praktikon.exe"
    System::Call 'kernel32::GetCurrentProcessId() i.r2'
    WriteUninstaller "$TEMP\praktikon-remove-$2.exe"
    Exec '"$TEMP\praktikon-remove-$2.exe" /AFTER=$2 _?=$EXEDIR'
  ${EndIf}
  SetErrorLevel $1
  Quit
FunctionEnd

Function .onInit
  SetShellVarContext all
  ${IfThen} $EXEFILE == "uninstall.exe" ${|} Call RunRemoval ${|}
  StrCpy $WantDesktop ${BST_CHECKED}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NODESKTOP" $1
  ${IfNot} ${Errors}
    StrCpy $WantDesktop ${BST_UNCHECKED}
  ${EndIf}
  ; A common place of the coding program is offered when the default has none beside it; a
  ; silent run takes the folder as given (/D), and refuses it when it is wrong.
  ${IfNot} ${Silent}
  ${AndIfNot} ${FileExists} "$INSTDIR\..\bin\sondix.exe"
  ${AndIf} ${FileExists} "C:\Sondix\bin\sondix.exe"
    StrCpy $INSTDIR "C:\Sondix\praktikon"
  ${EndIf}
  ${If} ${Silent}
    Call CheckFolder
    ${If} $FolderProblem != ""
      ; Nothing has been written yet: the installation stops here.
      SetErrorLevel ${EXIT_FOLDER}
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function FolderPageCreate
  !insertmacro MUI_HEADER_TEXT "Папка установки" "Выберите папку рядом с папкой bin программы кодирования Sondix."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 48u "Программа работает только рядом с программой кодирования: если sondix.exe находится в папке C:\Sondix\bin, программу нужно установить в папку C:\Sondix\praktikon. Проще всего нажать «Найти sondix.exe...» и указать файл sondix.exe — папка будет выбрана по нему."
  Pop $0
  ${NSD_CreateButton} 0 52u 45% 14u "Найти sondix.exe..."
  Pop $0
  ${NSD_OnClick} $0 PickCoder
  ${NSD_CreateLabel} 0 74u 100% 10u "Папка программы «${PRODUCT}»:"
  Pop $0
  ${NSD_CreateDirRequest} 0 86u 78% 13u "$INSTDIR"
  Pop $FolderField
  ${NSD_CreateBrowseButton} 80% 85u 20% 15u "Обзор..."
  Pop $0
  ${NSD_OnClick} $0 PickFolder
  ${NSD_CreateCheckbox} 0 112u 100% 12u "Создать ярлык на рабочем столе"
  Pop $DesktopBox
  ${NSD_SetState} $DesktopBox $WantDesktop
  nsDialogs::Show
FunctionEnd

Function PickFolder
  ${NSD_GetText} $FolderField $0
  nsDialogs::SelectFolderDialog "Папка программы «${PRODUCT}» (рядом с папкой bin программы Sondix)" "$0"
  Pop $0
  ${If} $0 != "error"
    ${NSD_SetText} $FolderField "$0"
  ${EndIf}
FunctionEnd

; From sondix.exe in <root>\bin the tool's folder is <root>\praktikon.
Function PickCoder
  ; The dialog opens where the folder typed so far expects the coding program.
  ${NSD_GetText} $FolderField $0
  ${GetParent} "$0" $0
  nsDialogs::SelectFileDialog open "$0\bin\sondix.exe" "Программа кодирования (sondix.exe)|sondix.exe|Программы (*.exe)|*.exe"
  Pop $0
  ${If} $0 == ""
    Return
  ${EndIf}
  ${GetFileName} "$0" $1
  ${GetParent} "$0" $2
  ${GetFileName} "$2" $3
  ${If} $1 != "sondix.exe"
    MessageBox MB_OK|MB_ICONEXCLAMATION "Выбран файл $1. Укажите файл программы кодирования sondix.exe."
  ${ElseIf} $3 != "bin"
    MessageBox MB_OK|MB_ICONEXCLAMATION "Файл sondix.exe находится в папке $2, а программа «${PRODUCT}» ищет программу кодирования в папке с именем bin рядом со своей папкой. Укажите sondix.exe в папке bin."
  ${Else}
    ${GetParent} "$2" $3
    ${NSD_SetText} $FolderField "$3\praktikon"
  ${EndIf}
FunctionEnd

Function FolderPageLeave
  ${NSD_GetText} $FolderField $INSTDIR
  ${NSD_GetState} $DesktopBox $WantDesktop
  Call CheckFolder
  ${If} $FolderProblem != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "$FolderProblem"
    Abort
  ${EndIf}
FunctionEnd

Function RunProgram
  ; The program resolves its folders against the current folder: start it in its bin folder.
  SetOutPath "$INSTDIR\bin"
  Exec '"$INSTDIR\bin\praktikon.exe"'
FunctionEnd

; The tool's folder exists and is a folder of its own; RootFinal is its real path.
Function OwnRoot
  CreateDirectory "$INSTDIR"
  StrCpy $PkPath $INSTDIR
  StrCpy $PkExpect ""
  Call PkInspect
  ${If} $PkKind == missing
  ${OrIf} $PkKind == unknown
    !insertmacro PK_FAIL ${EXIT_BUSY} "Не удалось создать папку $INSTDIR."
  ${ElseIf} $PkKind != dir
    !insertmacro PK_FAIL ${EXIT_FOLDER} "Папка $INSTDIR — ссылка или не папка: установка отменена."
  ${EndIf}
  StrCpy $RootFinal $PkFinal
FunctionEnd

; Tells what stands at $PkPath in the place of a folder or file of the tool's, and stops.
Function RefuseForeignEntry
  ${If} $PkKind == link
    StrCpy $0 $PkFinal "" 4
    !insertmacro PK_FAIL ${EXIT_FOLDER} "$PkPath — ссылка на $0, и её не удалось убрать ($PkResult). Удалите саму ссылку (не то, на что она указывает) и повторите установку."
  ${EndIf}
  StrCpy $0 "что-то недоступное программе установки"
  ${IfThen} $PkKind == file ${|} StrCpy $0 "файл" ${|}
  ${IfThen} $PkKind == dir ${|} StrCpy $0 "папка" ${|}
  !insertmacro PK_FAIL ${EXIT_FOLDER} "Программа установки не может создать $PkPath: на этом месте уже есть $0. Переименуйте или удалите это и повторите установку."
FunctionEnd

; $PkName, a folder below the tool's folder, exists as a folder of the tool's own. A link in its
; place (left from when users could change the whole tool's folder) goes: the link, not what it
; leads to; a link that cannot go alone stops the installation.
Function OwnFolder
  StrCpy $PkPath "$INSTDIR\$PkName"
  StrCpy $PkExpect "$RootFinal\$PkName"
  Call PkInspect
  ${If} $PkKind == link
    StrCpy $0 $PkFinal
    Call PkRemove
    StrCpy $PkFinal $0
    ${IfThen} $PkResult != "" ${|} Call RefuseForeignEntry ${|}
    DetailPrint "Ссылка $PkPath убрана"
    StrCpy $PkKind missing
  ${EndIf}
  ${If} $PkKind == missing
    CreateDirectory "$PkPath"
    Call PkInspect
  ${EndIf}
  ${IfThen} $PkKind != dir ${|} Call RefuseForeignEntry ${|}
FunctionEnd

; $PkName, a file below the tool's folder that the program rewrites in place, exists as a file of
; its own: a link or a second name of another file in its place would pass the users' rights on.
Function OwnFile
  StrCpy $PkPath "$INSTDIR\$PkName"
  StrCpy $PkExpect "$RootFinal\$PkName"
  Call PkInspect
  ${If} $PkKind == link
  ${OrIf} $PkLinks > 1
    StrCpy $0 $PkFinal
    Call PkRemove
    StrCpy $PkFinal $0
    ${IfThen} $PkResult != "" ${|} Call RefuseForeignEntry ${|}
    DetailPrint "Ссылка $PkPath убрана"
    StrCpy $PkKind missing
  ${EndIf}
  ${If} $PkKind == missing
    FileOpen $0 "$PkPath" w
    ${If} $0 == ""
      !insertmacro PK_FAIL ${EXIT_BUSY} "Не удалось создать файл $PkPath."
    ${EndIf}
    ${If} $PkName == "${PK_SETTINGS_FILE}"
      ; The choice of system starts as the coding program's own, which the program reads when it
      ; has no settings file of its own.
      ReadINIStr $1 "$INSTDIR\..\bin\station.cnf" "ARVK" "ARVK"
      IntOp $2 $1 + 0
      ${If} "$2" == "$1"
      ${AndIf} $2 >= 0
      ${AndIf} $2 <= ${PK_MAX_SYSTEM_CODE}
        FileWrite $0 "[ARVK]$\r$\nARVK=$2$\r$\n"
      ${EndIf}
    ${EndIf}
    FileClose $0
    Call PkInspect
  ${EndIf}
  ${IfThen} $PkKind != file ${|} Call RefuseForeignEntry ${|}
FunctionEnd

!macro PK_KNOWN_BIN_FILE DIR NAME SRC
  !if "${DIR}" == "bin"
    ${IfThen} $PkName == "${NAME}" ${|} StrCpy $PkKnown 1 ${|}
  !endif
!macroend
!macro PK_KNOWN_BIN_WRITTEN KIND PATH ARGS
  !if "${KIND}" == "file"
    ${IfThen} "bin\$PkName" == "${PATH}" ${|} StrCpy $PkKnown 1 ${|}
  !endif
!macroend
; A file in bin that is neither the release's nor one the program writes goes: it was put there
; while users could change the whole tool's folder, and a library there would be loaded by the
; program of whoever starts it.
Function CleanBin
  FindFirst $1 $2 "$INSTDIR\bin\*"
  ${DoWhile} $2 != ""
    StrCpy $PkName $2
    StrCpy $PkKnown 0
    !insertmacro PK_EACH_FILE PK_KNOWN_BIN_FILE
    !insertmacro PK_RIGHTS_PLAN PK_KNOWN_BIN_WRITTEN
    StrCpy $PkPath "$INSTDIR\bin\$2"
    StrCpy $PkExpect "$RootFinal\bin\$2"
    Call PkInspect
    ${If} $PkKnown = 0
    ${AndIf} $PkKind != dir
    ${AndIf} $2 != "."
    ${AndIf} $2 != ".."
      StrCpy $0 $PkFinal
      Call PkRemove
      StrCpy $PkFinal $0
      ${IfThen} $PkResult != "" ${|} Call RefuseForeignEntry ${|}
      DetailPrint "Удалён посторонний файл $PkPath"
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
FunctionEnd

!macro PK_OWN_RELEASE_FOLDER DIR
  StrCpy $PkName "${DIR}"
  Call OwnFolder
!macroend
!macro PK_OWN_WRITTEN KIND PATH ARGS
  StrCpy $PkName "${PATH}"
  !if "${KIND}" == "folder"
    Call OwnFolder
  !else if "${KIND}" == "file"
    Call OwnFile
  !endif
!macroend

; Each entry of the plan once it exists: the tool's folder, the release's folders (with what
; is in them made the administrators'), then the folders and files the program writes.
!macro PK_APPLY_RIGHTS KIND PATH ARGS
  !if "${PATH}" == ""
    StrCpy $PkPath "$INSTDIR"
    StrCpy $PkExpect "$RootFinal"
  !else
    StrCpy $PkPath "$INSTDIR\${PATH}"
    StrCpy $PkExpect "$RootFinal\${PATH}"
  !endif
  StrCpy $PkArgs "${ARGS}"
  !if "${KIND}" == "owner"
    Call ApplyRights
  !else
    Call SetOwnList
  !endif
!macroend
!macro PK_PROTECT_RELEASE KIND PATH ARGS
  !if "${KIND}" == "release"
    StrCpy $PkName "${PATH}"
    Call OwnFolder
  !endif
  !ifndef PK_WRITTEN_${KIND}
    !insertmacro PK_APPLY_RIGHTS "${KIND}" "${PATH}" "${ARGS}"
  !endif
!macroend
!macro PK_PROTECT_WRITTEN KIND PATH ARGS
  !ifdef PK_WRITTEN_${KIND}
    !insertmacro PK_OWN_WRITTEN "${KIND}" "${PATH}" "${ARGS}"
    !insertmacro PK_APPLY_RIGHTS "${KIND}" "${PATH}" "${ARGS}"
  !endif
!macroend

; The backup and restore privileges that an administrator holds but a program must switch on:
; with them an entry opened with FILE_FLAG_BACKUP_SEMANTICS can be given any owner and list, even
; one that a user made and closed to the administrators.
Function EnablePrivileges
  Push $0
  Push $1
  System::Call 'kernel32::GetCurrentProcess() p.r1'
  ; TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY
  System::Call 'advapi32::OpenProcessToken(p r1, i 0x28, *p .r0) i.r1'
  ${If} $1 <> 0
    Push SeRestorePrivilege
    Call EnablePrivilege
    Push SeTakeOwnershipPrivilege
    Call EnablePrivilege
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
; The privilege named on the stack, in the token $0.
Function EnablePrivilege
  Exch $1
  Push $2
  Push $3
  Push $4
  System::Call '*(i 0, i 0) p.r2'
  System::Call 'advapi32::LookupPrivilegeValueW(p 0, w r1, p r2) i.r3'
  ${If} $3 <> 0
    System::Call '*$2(i .r3, i .r4)'
    ; TOKEN_PRIVILEGES: one LUID, SE_PRIVILEGE_ENABLED
    System::Call '*(i 1, i r3, i r4, i 2) p.r3'
    System::Call 'advapi32::AdjustTokenPrivileges(p r0, i 0, p r3, i 0, p 0, p 0)'
    System::Free $3
  ${EndIf}
  System::Free $2
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; Sets the access list PkArgs (SDDL, owner included) on $PkPath, which must be the entry itself at
; $PkExpect, on that entry alone: SetKernelObjectSecurity, unlike icacls and SetNamedSecurityInfo,
; does not carry inheritable entries down to what the folder already holds. Stops with status 4.
Function SetOwnList
  Push $0
  Push $1
  Push $2
  Push $3
  DetailPrint "Права доступа: $PkPath"
  ; READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES
  System::Call 'kernel32::CreateFileW(w "$PkPath", i 0x000E0080, i ${SHARE_ALL}, p 0, i ${OPEN_EXISTING}, i ${OPEN_AS_ITSELF}, p 0) p.r0 ?e'
  Pop $1
  StrCpy $2 ""
  ${If} $0 == -1
    StrCpy $2 "ошибка $1"
  ${Else}
    Call PkDescribe
    IntOp $1 $PkAttr & ${ATTR_REPARSE}
    ${If} $1 <> 0
    ${OrIf} $PkFinal != $PkExpect
      StrCpy $2 "ссылка"
    ${Else}
      System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "$PkArgs", i 1, *p .r3, p 0) i.r1'
      ${If} $1 = 0
        StrCpy $2 "неверный список доступа"
      ${Else}
        ; OWNER | DACL | PROTECTED_DACL
        System::Call 'advapi32::SetKernelObjectSecurity(p r0, i 0x80000005, p r3) i.r1 ?e'
        Pop $2
        ${If} $1 <> 0
          StrCpy $2 ""
        ${Else}
          StrCpy $2 "ошибка $2"
        ${EndIf}
        System::Call 'kernel32::LocalFree(p r3)'
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  ${If} $2 != ""
    !insertmacro PK_FAIL ${EXIT_RIGHTS} "Не удалось установить права доступа на $PkPath ($2).$\r$\nУстановка прекращена; файлы программы не изменены. Проверьте, что установка запущена от имени администратора и папка находится на диске NTFS, и повторите её."
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!if ${ARCH} == win64
  !define STARTUPINFO_SIZE 104
!else
  !define STARTUPINFO_SIZE 68
!endif
; Runs the command line $0 without a window and waits for it; $0 becomes its exit status, or "-"
; when it could not be started. (Without nsExec's reading of the output, which takes twice as
; long under Wine.)
Function RunHidden
  Push $1
  Push $2
  Push $3
  Push $4
  System::Alloc ${STARTUPINFO_SIZE}
  Pop $1
  System::Call '*$1(i ${STARTUPINFO_SIZE})'
  System::Alloc 24
  Pop $2
  ; CREATE_NO_WINDOW
  System::Call 'kernel32::CreateProcessW(p 0, w r0, p 0, p 0, i 0, i 0x08000000, p 0, p 0, p r1, p r2) i.r3'
  ${If} $3 = 0
    StrCpy $0 "-"
  ${Else}
    System::Call '*$2(p .r3, p .r4)'
    System::Call 'kernel32::WaitForSingleObject(p r3, i -1)'
    System::Call 'kernel32::GetExitCodeProcess(p r3, *i .r0)'
    System::Call 'kernel32::CloseHandle(p r3)'
    System::Call 'kernel32::CloseHandle(p r4)'
  ${EndIf}
  System::Free $1
  System::Free $2
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; /L: should a link have got in since the check, the rights go on it, not on what it leads to.
Function ApplyRights
  DetailPrint "Права доступа: $PkPath"
  StrCpy $0 '"$SYSDIR\icacls.exe" "$PkPath" $PkArgs /L /Q'
  Call RunHidden
  ${If} $0 != 0
    StrCpy $1 "код $0"
    ${IfThen} $0 == "-" ${|} StrCpy $1 "не запускается" ${|}
    !insertmacro PK_FAIL ${EXIT_RIGHTS} "Не удалось установить права доступа на $PkPath (icacls: $1).$\r$\nУстановка прекращена; файлы программы не изменены. Проверьте, что установка запущена от имени администратора и папка находится на диске NTFS, и повторите её."
  ${EndIf}
FunctionEnd

; Every file of the release is written beside its place as NAME.~pk, and only once all are there
; do they take their places: a full disk or a file that cannot be written leaves the earlier
; version whole.
!macro PK_STAGE DIR NAME SRC
  ${If} $PkFailed == ""
    SetDetailsPrint none
    SetOutPath "$INSTDIR\${DIR}"
    SetDetailsPrint lastused
    !insertmacro PK_ENTRY "${DIR}" "${NAME}" ".~pk"
    Call PkRemove
    ClearErrors
    File "/oname=${NAME}.~pk" "${SRC}"
    ${IfThen} ${Errors} ${|} StrCpy $PkFailed "$INSTDIR\${DIR}\${NAME}" ${|}
  ${EndIf}
!macroend
!macro PK_DROP SUFFIX DIR NAME SRC
  !insertmacro PK_ENTRY "${DIR}" "${NAME}" "${SUFFIX}"
  Call PkRemove
  ${IfThen} $PkResult != "" ${|} DetailPrint "Не удалён $PkPath: $PkResult" ${|}
!macroend
!macro PK_DROP_STAGED DIR NAME SRC
  !insertmacro PK_DROP ".~pk" "${DIR}" "${NAME}" "${SRC}"
!macroend
!macro PK_DROP_OLD DIR NAME SRC
  !insertmacro PK_DROP ".~old" "${DIR}" "${NAME}" "${SRC}"
!macroend
Function DropStaged
  !insertmacro PK_EACH_FILE PK_DROP_STAGED
  !insertmacro PK_DROP_STAGED "" "uninstall.exe" ""
FunctionEnd

Function StageFiles
  StrCpy $PkFailed ""
  !insertmacro PK_EACH_FILE PK_STAGE
  ${If} $PkFailed == ""
    SetOutPath "$INSTDIR"
    ; The uninstaller is this installer, which removes when it runs under that name (RunRemoval).
    !insertmacro PK_ENTRY "" "uninstall.exe" ".~pk"
    Call PkRemove
    System::Call 'kernel32::CopyFileW(w "$EXEPATH", w "$PkPath", i 1) i.r0'
    ${IfThen} $0 = 0 ${|} StrCpy $PkFailed "$INSTDIR\uninstall.exe" ${|}
  ${EndIf}
  ${If} $PkFailed != ""
    Call DropStaged
    !insertmacro PK_FAIL ${EXIT_BUSY} "Не удалось записать файл $PkFailed.$\r$\nПроверьте, что на диске есть место, закройте программы, открывшие файлы в папке $INSTDIR, и повторите установку. Файлы программы не изменены."
  ${EndIf}
FunctionEnd

; PkAside: the name in data under which an update puts the new version of the template $PkName
; when the instructor's own stays: "testt3.zip" gives "testt3-<version>.zip", which the program,
; looking for its templates by their names, does not take.
Function PkAsideName
  Push $0
  Push $1
  ${GetBaseName} "$PkName" $0
  ${GetFileExt} "$PkName" $1
  StrCpy $PkAside "$0-${VERSION}.$1"
  Pop $1
  Pop $0
FunctionEnd

; A template in data that differs both from what the earlier version installed (as it recorded in
; DATA_KEY) and from the new version's is an instructor's own: it stays, and the new file goes
; beside it. Without a record (a version before this one) any template that differs from the new
; one is kept: better one file too many than an instructor's case lost.
!macro PK_DECIDE_KEPT NAME SHA STEM EXT
  !insertmacro PK_ENTRY "data" "${NAME}" ""
  Call PkInspect
  ${If} $PkKind == file
    Call PkHashFile
    ReadRegStr $0 HKLM "${DATA_KEY}" "${NAME}"
    ${IfThen} $0 == "" ${|} StrCpy $0 "${SHA}" ${|}
    ${If} $PkHash != $0
    ${AndIf} $PkHash != "${SHA}"
      StrCpy $PkKept "$PkKept|${NAME}|"
      StrCpy $PkKeptText "$PkKeptText$\r$\n    data\${NAME} — новая версия записана как data\${STEM}-${VERSION}${EXT}"
    ${EndIf}
  ${EndIf}
!macroend
Function DecideKept
  StrCpy $PkKept ""
  StrCpy $PkKeptText ""
  !insertmacro PK_EACH_DATA_FILE PK_DECIDE_KEPT
FunctionEnd
; PkKnown 1 when the template $PkName is one to keep.
Function IsKept
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $PkKnown 0
  StrCpy $2 "|$PkName|"
  StrLen $1 $2
  StrCpy $0 0
  ${Do}
    StrCpy $3 $PkKept $1 $0
    ${IfThen} $3 == "" ${|} ${ExitDo} ${|}
    ${If} $3 == $2
      StrCpy $PkKnown 1
      ${ExitDo}
    ${EndIf}
    IntOp $0 $0 + 1
  ${Loop}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
; The new version of a kept template, staged at $PkPath.~pk, takes the name beside it.
Function SetAside
  Push $1
  Push $2
  StrCpy $1 $PkPath
  Call PkAsideName
  !insertmacro PK_ENTRY "data" "$PkAside" ""
  Call PkRemove
  StrCpy $2 $PkPath
  StrCpy $PkPath $1
  ${If} $PkResult == ""
    ClearErrors
    Rename "$PkPath.~pk" "$2"
    ${If} ${Errors}
      StrCpy $PkFailed $PkPath
    ${Else}
      IntOp $PkIndex $PkIndex + 1
    ${EndIf}
  ${Else}
    StrCpy $PkFailed $2
  ${EndIf}
  Pop $2
  Pop $1
FunctionEnd

; The file at $PkPath goes to .~old and its new version takes its place; PkIndex counts the files
; done, PkFailed names the one that could not be.
!macro PK_SWAP DIR NAME SRC
  ${If} $PkFailed == ""
    StrCpy $PkKnown 0
    !if "${DIR}" == "data"
      StrCpy $PkName "${NAME}"
      Call IsKept
    !endif
    ${If} $PkKnown = 1
      !insertmacro PK_ENTRY "${DIR}" "${NAME}" ""
      Call SetAside
    ${Else}
      !insertmacro PK_ENTRY "${DIR}" "${NAME}" ".~old"
      Call PkRemove
      !insertmacro PK_ENTRY "${DIR}" "${NAME}" ""
      Call SwapOne
    ${EndIf}
  ${EndIf}
!macroend
Function SwapOne
  Push $1
  StrCpy $1 done
  ${If} ${FileExists} "$PkPath.~old"
    ; An old copy that an interrupted run left and that would not go: it would be taken for this
    ; run's on the way back.
    StrCpy $1 failed
  ${ElseIf} ${FileExists} "$PkPath"
    ClearErrors
    Rename "$PkPath" "$PkPath.~old"
    ${IfThen} ${Errors} ${|} StrCpy $1 failed ${|}
  ${EndIf}
  ${If} $1 == done
    ClearErrors
    Rename "$PkPath.~pk" "$PkPath"
    ${If} ${Errors}
      StrCpy $1 failed
      ${IfThen} ${FileExists} "$PkPath.~old" ${|} Rename "$PkPath.~old" "$PkPath" ${|}
    ${EndIf}
  ${EndIf}
  ${If} $1 == done
    IntOp $PkIndex $PkIndex + 1
  ${Else}
    StrCpy $PkFailed $PkPath
  ${EndIf}
  Pop $1
FunctionEnd
; The first PkLimit files go back: the new one aside again, the old one to its place.
!macro PK_UNSWAP DIR NAME SRC
  ${If} $PkIndex < $PkLimit
    StrCpy $PkKnown 0
    !if "${DIR}" == "data"
      StrCpy $PkName "${NAME}"
      Call IsKept
    !endif
    !insertmacro PK_ENTRY "${DIR}" "${NAME}" ""
    ${If} $PkKnown = 1
      ; (The instructor's file never moved; the new one goes back to be dropped.)
      Call PkAsideName
      Rename "$INSTDIR\data\$PkAside" "$PkPath.~pk"
    ${Else}
      Rename "$PkPath" "$PkPath.~pk"
      ${IfThen} ${FileExists} "$PkPath.~old" ${|} Rename "$PkPath.~old" "$PkPath" ${|}
    ${EndIf}
  ${EndIf}
  IntOp $PkIndex $PkIndex + 1
!macroend

Function SwapFiles
  StrCpy $PkFailed ""
  StrCpy $PkIndex 0
  !insertmacro PK_EACH_FILE PK_SWAP
  !insertmacro PK_SWAP "" "uninstall.exe" ""
  ${If} $PkFailed != ""
    StrCpy $PkLimit $PkIndex
    StrCpy $PkIndex 0
    !insertmacro PK_EACH_FILE PK_UNSWAP
    !insertmacro PK_UNSWAP "" "uninstall.exe" ""
    Call DropStaged
    !insertmacro PK_FAIL ${EXIT_BUSY} "Не удалось заменить файл $PkFailed: он занят другой программой или недоступен.$\r$\nЗаменённые файлы возвращены на место: установленная версия не изменена. Закройте программу «${PRODUCT}» и повторите установку."
  ${EndIf}
  !insertmacro PK_EACH_FILE PK_DROP_OLD
  !insertmacro PK_DROP_OLD "" "uninstall.exe" ""
FunctionEnd

!macro PK_PRINT_KEPT NAME SHA STEM EXT
  StrCpy $PkName "${NAME}"
  Call IsKept
  ${IfThen} $PkKnown = 1 ${|} DetailPrint "    data\${NAME} — новая версия записана как data\${STEM}-${VERSION}${EXT}" ${|}
!macroend
!macro PK_RECORD_DATA_FILE NAME SHA STEM EXT
  WriteRegStr HKLM "${DATA_KEY}" "${NAME}" "${SHA}"
!macroend

Section "-Program"
  SetOverwrite try
  DetailPrint "$PkRunTitle"
  ; Nothing is changed while the program runs or a file of it is held open.
  Call CheckNotRunning
  ; The folders and files that the program writes are made now, so that users need no right to
  ; create anything in the tool's folder or in bin. Each folder gets its owner and its whole list before anything is made in it: a folder made
  ; beforehand by a user, or an earlier version's, is taken over first.
  Call EnablePrivileges
  Call OwnRoot
  !insertmacro PK_RIGHTS_PLAN PK_PROTECT_RELEASE
  !insertmacro PK_EACH_FOLDER PK_OWN_RELEASE_FOLDER
  Call CleanBin
  !insertmacro PK_RIGHTS_PLAN PK_PROTECT_WRITTEN
  ; The user's files (Praktikon.cnf, the staged cnf.* folders, the prepared examples) are not the
  ; installer's and stay as they are.
  Call DecideKept
  Call StageFiles
  Call SwapFiles

  ; The shortcut starts the program in its bin folder, as it requires.
  SetOutPath "$INSTDIR\bin"
  CreateShortCut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\bin\praktikon.exe" "" "$INSTDIR\bin\praktikon.exe" 0 \
    SW_SHOWNORMAL "" "Тренажёр подготовки сообщений BUFR"
  ${If} $WantDesktop == ${BST_CHECKED}
    CreateShortCut "$DESKTOP\${SHORTCUT}" "$INSTDIR\bin\praktikon.exe" "" "$INSTDIR\bin\praktikon.exe" 0 \
      SW_SHOWNORMAL "" "Тренажёр подготовки сообщений BUFR"
  ${EndIf}
  SetOutPath "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\${GUIDE_SHORTCUT}" "$INSTDIR\${GUIDE}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} (Praktikon)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Praktikon"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\praktikon.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR\bin" "/S=0K" $0 $1 $2
  ${GetSize} "$INSTDIR\data" "/S=0K" $1 $2 $3
  IntOp $0 $0 + $1
  ${GetSize} "$INSTDIR\doc" "/S=0K" $1 $2 $3
  IntOp $0 $0 + $1
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  DeleteRegKey HKLM "${DATA_KEY}"
  !insertmacro PK_EACH_DATA_FILE PK_RECORD_DATA_FILE

  ${If} $PkKeptText != ""
    ; One line of the details each (a line break inside one shows as two boxes).
    DetailPrint "Изменённые заготовки сохранены:"
    !insertmacro PK_EACH_DATA_FILE PK_PRINT_KEPT
    MessageBox MB_OK|MB_ICONINFORMATION "Заготовки примеров в папке $INSTDIR\data изменены после их установки и сохранены как есть:$PkKeptText$\r$\n$\r$\nПрограмма по-прежнему берёт изменённые заготовки. Чтобы перейти на новые, замените их новыми версиями вручную." /SD IDOK
  ${EndIf}
SectionEnd

Function un.onInit
  SetShellVarContext all
  ; Never run against the coding program's folder, whatever was done to the uninstaller.
  ${If} ${FileExists} "$INSTDIR\bin\sondix.exe"
  ${OrIf} ${FileExists} "$INSTDIR\sondix.exe"
    MessageBox MB_OK|MB_ICONSTOP "В папке $INSTDIR находится программа кодирования Sondix: удаление отменено." /SD IDOK
    SetErrorLevel ${EXIT_FOLDER}
    Quit
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AFTER=" $1
  ${IfNot} ${Errors}
    Call un.RemoveRemover
  ${EndIf}
FunctionEnd

; After a removal (RunRemoval): once the process $1 has ended, its file uninstall.exe goes, and the
; tool's folder when nothing else is left in it; this copy goes when the system restarts.
Function un.RemoveRemover
  System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p.r2'
  ${If} $2 P<> 0
    System::Call 'kernel32::WaitForSingleObject(p r2, i 60000)'
    System::Call 'kernel32::CloseHandle(p r2)'
  ${EndIf}
  StrCpy $PkPath $INSTDIR
  StrCpy $PkExpect ""
  Call un.PkInspect
  ${If} $PkKind == dir
    StrCpy $RootFinal $PkFinal
    !insertmacro PK_ENTRY "" "uninstall.exe" ""
    Call un.PkRemove
    StrCpy $PkPath $INSTDIR
    StrCpy $PkExpect $RootFinal
    Call un.PkRemove
  ${EndIf}
  Delete /REBOOTOK "$EXEPATH"
  Quit
FunctionEnd

!define ASK_USER_DATA "Удалить также данные, созданные программой?$\r$\n$\r$\n- подготовленные примеры (папки ${PK_OUTPUT_FOLDERS});$\r$\n- настройки программы кодирования для примеров (папки cnf.*);$\r$\n- выбор системы зондирования (bin\Praktikon.cnf) и bin\ascvar.cnf.$\r$\n$\r$\nПапка программы кодирования Sondix не затрагивается."

; Removes the entry at $PkPath (real path $PkExpect) and, when it is a folder of its own and not a
; link, everything in it first. A link is removed as a link or left; it is never entered.
Function un.RemoveTree
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R0 $PkPath
  StrCpy $R1 $PkExpect
  Call un.PkInspect
  ${If} $PkKind == dir
    FindFirst $R2 $R3 "$R0\*"
    ${DoWhile} $R3 != ""
      ${If} $R3 != "."
      ${AndIf} $R3 != ".."
        StrCpy $PkPath "$R0\$R3"
        StrCpy $PkExpect "$R1\$R3"
        Call un.RemoveTree
      ${EndIf}
      FindNext $R2 $R3
    ${Loop}
    FindClose $R2
  ${EndIf}
  StrCpy $PkPath $R0
  StrCpy $PkExpect $R1
  Call un.NoteRemoved
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; Removes $PkPath; what stays is listed in the details and, the first few, in PkLeft.
Function un.NoteRemoved
  Call un.PkRemove
  ${If} $PkResult == ""
    ${IfThen} $PkKind != missing ${|} DetailPrint "Удалено: $PkPath" ${|}
  ${Else}
    DetailPrint "Оставлено: $PkPath ($PkResult)"
    StrLen $0 $PkLeft
    ${If} $0 < 600
      StrCpy $PkLeft "$PkLeft$\r$\n$PkPath ($PkResult)"
    ${EndIf}
  ${EndIf}
FunctionEnd

!macro PK_REMOVE_RELEASE_FILE DIR NAME SRC
  ; (The templates: PK_REMOVE_DATA_FILE.)
  !if "${DIR}" != "data"
    !insertmacro PK_ENTRY "${DIR}" "${NAME}" ""
    Call un.NoteRemoved
  !endif
!macroend
; A template goes only as it was installed; one changed since (an instructor's case) is noted
; in PkChanged and goes only when the user agrees. The new version that an update put beside
; such a template goes when it is unchanged.
!macro PK_REMOVE_DATA_FILE NAME SHA STEM EXT
  !insertmacro PK_ENTRY "data" "${NAME}" ""
  Call un.PkInspect
  ${If} $PkKind == file
    Call un.PkHashFile
    ${If} $PkHash == "${SHA}"
      Call un.NoteRemoved
    ${Else}
      StrCpy $PkChanged "$PkChanged$\r$\n    data\${NAME}"
    ${EndIf}
  ${ElseIf} $PkKind != missing
    Call un.NoteRemoved
  ${EndIf}
  !insertmacro PK_ENTRY "data" "${STEM}-${VERSION}${EXT}" ""
  Call un.PkInspect
  ${If} $PkKind == file
    Call un.PkHashFile
    ${IfThen} $PkHash == "${SHA}" ${|} Call un.NoteRemoved ${|}
  ${EndIf}
!macroend
!macro PK_REMOVE_CHANGED_DATA_FILE NAME SHA STEM EXT
  !insertmacro PK_ENTRY "data" "${NAME}" ""
  Call un.NoteRemoved
!macroend
!macro PK_REMOVE_WRITTEN KIND PATH ARGS
  !ifdef PK_WRITTEN_${KIND}
    StrCpy $PkPath "$INSTDIR\${PATH}"
    StrCpy $PkExpect "$RootFinal\${PATH}"
    Call un.RemoveTree
  !endif
!macroend
!macro PK_DROP_UNUSED KIND PATH ARGS
  !ifdef PK_WRITTEN_${KIND}
    StrCpy $PkName "${PATH}"
    StrCpy $PkPath "$INSTDIR\${PATH}"
    StrCpy $PkExpect "$RootFinal\${PATH}"
    Call un.DropUnused
  !endif
!macroend
; What the installer made for the program and the program never used is not the user's and goes
; also when the user's data stays: an empty folder, an empty file, and a settings file that says
; no more than the coding program's own settings, which the program reads without it.
Function un.DropUnused
  Call un.PkInspect
  ${If} $PkKind == dir
    Call un.PkRemove
  ${ElseIf} $PkKind == file
    StrCpy $1 ""
    StrCpy $2 ""
    StrCpy $3 ""
    StrCpy $4 0
    FileOpen $0 "$PkPath" r
    ${If} $0 != ""
      FileSeek $0 0 END $4
      FileSeek $0 0 SET
      FileRead $0 $1
      FileRead $0 $2
      FileRead $0 $3
      FileClose $0
    ${EndIf}
    ReadINIStr $5 "$INSTDIR\..\bin\station.cnf" "ARVK" "ARVK"
    ${If} $4 = 0
      Call un.PkRemove
    ${ElseIf} $PkName == "${PK_SETTINGS_FILE}"
    ${AndIf} $5 != ""
    ${AndIf} $1 == "[ARVK]$\r$\n"
    ${AndIf} $2 == "ARVK=$5$\r$\n"
    ${AndIf} $3 == ""
      Call un.PkRemove
    ${EndIf}
  ${EndIf}
FunctionEnd

!macro PK_REMOVE_RELEASE_FOLDER DIR
  StrCpy $PkPath "$INSTDIR\${DIR}"
  StrCpy $PkExpect "$RootFinal\${DIR}"
  Call un.PkRemove
!macroend

; (A link that stayed is in PkLeft, with where it leads.)
!macro PK_NOTE_STAYED KIND PATH ARGS
  !ifdef PK_WRITTEN_${KIND}
    StrCpy $PkPath "$INSTDIR\${PATH}"
    StrCpy $PkExpect "$RootFinal\${PATH}"
    Call un.NoteStayed
  !endif
!macroend
!macro PK_NOTE_STAYED_DATA_FILE NAME SHA STEM EXT
  StrCpy $PkPath "$INSTDIR\data\${NAME}"
  StrCpy $PkExpect "$RootFinal\data\${NAME}"
  Call un.NoteStayed
!macroend
Function un.NoteStayed
  Call un.PkInspect
  ${If} $PkKind == dir
  ${OrIf} $PkKind == file
    StrLen $1 "$INSTDIR\"
    StrCpy $0 $PkPath "" $1
    StrCpy $PkStayed "$PkStayed$\r$\n    $0"
  ${EndIf}
FunctionEnd
; PkStayed: the last page's text, with what the removal left in the tool's folder.
Function un.DescribeStayed
  StrCpy $PkStayed ""
  !insertmacro PK_RIGHTS_PLAN PK_NOTE_STAYED
  !insertmacro PK_EACH_DATA_FILE PK_NOTE_STAYED_DATA_FILE
  ${If} $PkStayed == ""
  ${AndIf} $PkLeft == ""
    StrCpy $PkStayed "Программа «${PRODUCT}» удалена с компьютера полностью."
  ${Else}
    StrCpy $PkStayed "Программа удалена. В папке $INSTDIR оставлено:$PkStayed$PkLeft"
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.CheckNotRunning
  StrCpy $PkPath $INSTDIR
  StrCpy $PkExpect ""
  Call un.PkInspect
  ${If} $PkKind != dir
    !insertmacro PK_FAIL ${EXIT_FOLDER} "Папка $INSTDIR — ссылка или недоступна: удаление отменено."
  ${EndIf}
  StrCpy $RootFinal $PkFinal
  StrCpy $PkLeft ""

  !insertmacro PK_EACH_FILE PK_REMOVE_RELEASE_FILE
  StrCpy $PkChanged ""
  !insertmacro PK_EACH_DATA_FILE PK_REMOVE_DATA_FILE
  ; (Not there while the uninstaller runs from it.)
  !insertmacro PK_ENTRY "" "uninstall.exe" ""
  Call un.PkRemove
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$SMPROGRAMS\${GUIDE_SHORTCUT}"
  Delete "$DESKTOP\${SHORTCUT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; What the program made is the user's: removed only on request, kept in a silent removal.
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "${ASK_USER_DATA}" /SD IDNO IDNO keep
    !insertmacro PK_RIGHTS_PLAN PK_REMOVE_WRITTEN
  keep:
  ${If} $PkChanged != ""
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Эти заготовки примеров изменены после установки (например, заменены примерами своей станции):$PkChanged$\r$\n$\r$\nУдалить и их?" /SD IDNO IDNO keep_changed
      !insertmacro PK_EACH_DATA_FILE PK_REMOVE_CHANGED_DATA_FILE
    keep_changed:
  ${EndIf}
  !insertmacro PK_RIGHTS_PLAN PK_DROP_UNUSED
  ; Folders go only when nothing is left in them.
  !insertmacro PK_EACH_FOLDER PK_REMOVE_RELEASE_FOLDER
  StrCpy $PkPath $INSTDIR
  StrCpy $PkExpect $RootFinal
  Call un.PkRemove
  Call un.DescribeStayed
  ${If} $PkLeft != ""
    MessageBox MB_OK|MB_ICONINFORMATION "Удалено не всё. Оставлено:$PkLeft$\r$\n$\r$\nТо, на что указывают ссылки, не затронуто. Оставшееся можно удалить вручную." /SD IDOK
  ${EndIf}
SectionEnd
