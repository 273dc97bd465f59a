; What the installer and the uninstaller share: the one way to look at, delete and hash an entry
; of the tool's folder without following a link, and the wait for the program to close.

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
; PkName a path below the tool's folder, PkKnown what is known of it (0 for nothing); PkFailed
; the first entry a series of checks or writes failed on; PkHash what PkHashFile found.
Var PkName
Var PkKnown
Var PkFailed
Var PkHash

!define SHARE_ALL 7
!define OPEN_EXISTING 3
; FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT: folders too, and a link itself.
!define OPEN_AS_ITSELF 0x02200000
!define ATTR_READONLY 0x1
!define ATTR_DIRECTORY 0x10
!define ATTR_REPARSE 0x400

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
