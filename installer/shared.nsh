; What the installer and the uninstaller share: the one way to look at, delete and hash an entry
; of the tool's folder without following a link, and the wait for the program to close.

; The tool's folder as the system resolves it ("\\?\C:\..."): the real path of every entry below
; it is this and the entry's names.
Var RootFinal
; Of one entry: PkPath its path, PkExpect the real path it must have ("" for any);
; PkInspect sets PkKind (missing, unknown, link, dir or file), PkAttr, PkFinal, PkLinks (its
; number of names), PkId (volume and file number: what it is, whatever its name) and PkSize;
; PkRemove sets PkResult ("" once it is gone, else why it stays).
Var PkPath
Var PkExpect
Var PkKind
Var PkAttr
Var PkFinal
Var PkLinks
Var PkId
Var PkSize
Var PkResult
; PkName a path below the tool's folder, PkKnown what is known of it (0 for nothing); PkFailed
; the first entry a series of checks or writes failed on; PkHash what PkHashFile found.
Var PkName
Var PkKnown
Var PkFailed
Var PkHash
; What a tree's removal (PkRemoveTree) could not remove, the first few, one line each.
Var PkLeft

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
; PkAttr, PkLinks, PkId, PkSize and PkFinal of the open handle $0.
Function ${UN}PkDescribe
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  ; BY_HANDLE_FILE_INFORMATION
  System::Call '*(i, i, i, i, i, i, i, i, i, i, i, i, i) p.r1'
  System::Call 'kernel32::GetFileInformationByHandle(p r0, p r1) i.r2'
  System::Call '*$1(i .r3, i, i, i, i, i, i, i .r4, i .r5, i .r6, i .r8, i .r7, i .s)'
  Pop $PkId
  StrCpy $PkLinks $8
  System::Free $1
  ${If} $2 = 0
    StrCpy $PkAttr -2
    StrCpy $PkId ""
    StrCpy $PkSize ""
  ${Else}
    StrCpy $PkAttr $3
    IntFmt $PkId "%08x" $PkId
    IntFmt $7 "%08x" $7
    IntFmt $4 "%08x" $4
    StrCpy $PkId "$4-$7$PkId"
    IntFmt $PkSize "%08x" $6
    IntFmt $5 "%08x" $5
    StrCpy $PkSize "$5$PkSize"
  ${EndIf}
  System::Call 'kernel32::GetFinalPathNameByHandleW(p r0, w .r1, i ${NSIS_MAX_STRLEN}, i 0) i.r2'
  ${If} $2 > 0
  ${AndIf} $2 < ${NSIS_MAX_STRLEN}
    StrCpy $PkFinal $1
  ${Else}
    StrCpy $PkFinal ""
  ${EndIf}
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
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
  StrCpy $PkId ""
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
      ; FileDispositionInfoEx: deleted when the handle closes, even when read-only, without the
      ; attribute cleared (Windows 10 1809 and later).
      ; FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE
      System::Call 'kernel32::SetFileInformationByHandle(p r0, i 21, *i 0x11, i 4) i.r1'
      ${If} $1 = 0
        IntOp $1 $PkAttr & ${ATTR_READONLY}
        IntOp $2 $PkAttr & ${ATTR_DIRECTORY}
        ${If} $1 <> 0
        ${AndIf} $2 = 0
        ${AndIf} $PkLinks > 1
          ; The attribute is the file's, not this name's: cleared, it would be cleared at the
          ; file's other names too.
          StrCpy $PkResult "жёсткая ссылка на файл только для чтения"
        ${ElseIf} $1 <> 0
        ${AndIf} $2 = 0
          ; FILE_BASIC_INFO with the times unchanged and the read-only attribute off.
          IntOp $1 $PkAttr & 0xFFFFFFFE
          ${IfThen} $1 = 0 ${|} StrCpy $1 0x80 ${|}
          System::Call '*(l 0, l 0, l 0, l 0, i r1, i 0) p.r2'
          System::Call 'kernel32::SetFileInformationByHandle(p r0, i 0, p r2, i 40)'
          System::Free $2
        ${EndIf}
        ${If} $PkResult == ""
          ; FileDispositionInfo: deleted when the handle closes.
          System::Call 'kernel32::SetFileInformationByHandle(p r0, i 4, *i 1, i 1) i.r1 ?e'
          Pop $2
          ${If} $1 = 0
            StrCpy $PkResult "ошибка $2"
            ${IfThen} $2 = 145 ${|} StrCpy $PkResult "папка не пуста" ${|}
          ${EndIf}
        ${EndIf}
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
; little-endian order, eight hex digits each), or "" when it cannot be read.
Function ${UN}PkHashFile
  Push $0
  StrCpy $PkHash ""
  ; GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN
  System::Call 'kernel32::CreateFileW(w "$PkPath", i 0x80000000, i 1, p 0, i ${OPEN_EXISTING}, i 0x08000000, p 0) p.r0'
  ${If} $0 != -1
    Call ${UN}PkHashOpen
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  Pop $0
FunctionEnd

; PkHash: the SHA-256 of what the open handle $0 reads from its start. (Pointers here may not fit
; NSIS's 32-bit arithmetic, so the digest is read as one structure of eight words.)
Function ${UN}PkHashOpen
  Push $R0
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
  System::Call 'kernel32::SetFilePointer(p r0, i 0, p 0, i 0) i.r3'
  ; PROV_RSA_AES, CRYPT_VERIFYCONTEXT; CALG_SHA_256
  System::Call 'advapi32::CryptAcquireContextW(*p .R0, p 0, p 0, i 24, i 0xF0000000) i.r3'
  ${If} $3 <> 0
    System::Call 'advapi32::CryptCreateHash(p R0, i 0x800c, p 0, i 0, *p .r2) i.r3'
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
    System::Call 'advapi32::CryptReleaseContext(p R0, i 0)'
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
  Pop $R0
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

; Removes the entry at $PkPath (real path $PkExpect) and, when it is a folder of its own and not a
; link, everything in it first. A link is removed as a link or left; it is never entered.
Function ${UN}PkRemoveTree
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R0 $PkPath
  StrCpy $R1 $PkExpect
  Call ${UN}PkInspect
  ${If} $PkKind == dir
    FindFirst $R2 $R3 "$R0\*"
    ${DoWhile} $R3 != ""
      ${If} $R3 != "."
      ${AndIf} $R3 != ".."
        StrCpy $PkPath "$R0\$R3"
        StrCpy $PkExpect "$R1\$R3"
        Call ${UN}PkRemoveTree
      ${EndIf}
      FindNext $R2 $R3
    ${Loop}
    FindClose $R2
  ${EndIf}
  StrCpy $PkPath $R0
  StrCpy $PkExpect $R1
  Call ${UN}PkNoteRemoved
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; Removes $PkPath; what stays is listed in the details and, the first few, in PkLeft.
Function ${UN}PkNoteRemoved
  Call ${UN}PkRemove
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
!macroend
!insertmacro PK_COMMON_FUNCTIONS ""
!insertmacro PK_COMMON_FUNCTIONS "un."
