; The removal's parts: the installer that, run as uninstall.exe, hands over to its uninstaller; a
; tree removed without entering a link; a template kept when an instructor changed it; what the
; installer made and the program never used; and the last page's list of what stayed.

; Of a removal: the templates changed since they were installed, one line each.
Var PkChanged

!if ${ARCH} == win64
  !define STARTUPINFO_SIZE 104
!else
  !define STARTUPINFO_SIZE 68
!endif
; The removal's own folder: only the administrators and the system, who run the removal, may
; change it or what is made in it (tests/installer/rights_model.py reads this line).
!define REMOVAL_FOLDER_LIST "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)"
; Of the removal's program (RunRemoval): its folder, that folder's real path, and the size and
; SHA-256 of the program as they were right after it was written.
Var RemovalDir
Var RemovalFinal
Var RemoverSize
Var RemoverHash

; Run as <tool>\uninstall.exe, the installer removes the tool: it writes its uninstaller into a
; folder of its own, runs it on the tool's folder and waits for it, so that its exit status is the
; removal's. (An uninstaller started by hand returns at once: it copies itself away and runs the
; copy without waiting.) This very file stays open while it runs; the same uninstaller, started
; again, removes it, and the folder once empty, as soon as this process has ended. Where an
; administrator or the system removes the tool, %TEMP% may be a folder where every user creates
; files (C:\Windows\Temp), so what is started from there is never found by its name alone:
; MakeRemovalFolder and StartRemover. Any failure stops the removal with status 3, and nothing is
; started.
Function RunRemoval
  Call MakeRemovalFolder
  ${If} $RemovalDir == ""
    MessageBox MB_OK|MB_ICONSTOP "Не удалось создать папку для программы удаления в $TEMP. Удаление отменено: ничего не удалено." /SD IDOK
    SetErrorLevel ${EXIT_BUSY}
    Quit
  ${EndIf}
  ClearErrors
  WriteUninstaller "$RemovalDir\remove.exe"
  StrCpy $RemoverHash ""
  StrCpy $0 "_?=$EXEDIR"
  ${IfThen} ${Silent} ${|} StrCpy $0 "/S $0" ${|}
  StrCpy $1 1
  ${IfThen} ${Errors} ${|} StrCpy $1 "" ${|}
  ${IfThen} $1 != "" ${|} Call StartRemover ${|}
  ${If} $1 == ""
    Call DropRemovalFolder
    MessageBox MB_OK|MB_ICONSTOP "Не удалось записать или проверить программу удаления в папке $RemovalDir. Удаление отменено: ничего не удалено." /SD IDOK
    StrCpy $0 ${EXIT_BUSY}
  ${ElseIf} $0 = 0
  ${AndIfNot} ${FileExists} "$EXEDIR\bin\praktikon.exe"
    System::Call 'kernel32::GetCurrentProcessId() i.r2'
    StrCpy $0 "/AFTER=$2 _?=$EXEDIR"
    StrCpy $1 0
    Call StartRemover
    ${If} $1 == ""
      ; (Whatever failed: the file opened, its check, or the start.)
      Call DropRemovalFolder
      MessageBox MB_OK|MB_ICONSTOP "Программа «${PRODUCT}» удалена, но завершающий шаг удаления не выполнен: программу удаления в папке $RemovalDir не удалось проверить или запустить. Файл $EXEDIR\uninstall.exe и папка $EXEDIR остались; удалите их вручную." /SD IDOK
      StrCpy $0 ${EXIT_BUSY}
    ${EndIf}
  ${Else}
    Call DropRemovalFolder
  ${EndIf}
  SetErrorLevel $0
  Quit
FunctionEnd

; RemovalDir: a new folder under $TEMP with a random name, made with its final list in the one call
; that makes it, so that no other user can have made it first nor change it after; "" when it
; could not be made (an existing folder of that name is never taken). RemovalFinal: its real path.
Function MakeRemovalFolder
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $RemovalDir ""
  System::Call 'ole32::CoCreateGuid(g .r0) i.r1'
  ${If} $1 = 0
    StrCpy $0 $0 36 1
    StrCpy $2 "$TEMP\praktikon-remove-$0"
    System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${REMOVAL_FOLDER_LIST}", i 1, *p .r3, p 0) i.r1'
    ${If} $1 <> 0
      ; SECURITY_ATTRIBUTES
      !if ${ARCH} == win64
        System::Call '*(i 24, i 0, p r3, i 0, i 0) p.r0'
      !else
        System::Call '*(i 12, p r3, i 0) p.r0'
      !endif
      System::Call 'kernel32::CreateDirectoryW(w r2, p r0) i.r1'
      System::Free $0
      System::Call 'kernel32::LocalFree(p r3)'
      ${If} $1 <> 0
        StrCpy $PkPath $2
        StrCpy $PkExpect ""
        Call PkInspect
        ${If} $PkKind == dir
          StrCpy $RemovalDir $2
          StrCpy $RemovalFinal $PkFinal
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function DropRemovalFolder
  Delete "$RemovalDir\remove.exe"
  RMDir "$RemovalDir"
FunctionEnd

; Starts $RemovalDir\remove.exe with the arguments $0 and, when $1 is 1, waits for it: $0 becomes
; its exit status; $1 becomes "" when it was not started. The file is first opened as itself and
; held, sharing only reading, so that nobody writes, renames or deletes it before the program has
; started; it must be a file of one name where it was written, and its size and SHA-256 are taken
; (the first start) or must be those taken then (the second).
Function StartRemover
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  StrCpy $R0 "$RemovalDir\remove.exe"
  StrCpy $R4 ""
  ; GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT
  System::Call 'kernel32::CreateFileW(w R0, i 0x80000000, i 1, p 0, i ${OPEN_EXISTING}, i 0x00200000, p 0) p.R1'
  ${If} $R1 != -1
    Push $0
    StrCpy $0 $R1
    Call PkDescribe
    Call PkHashOpen
    Pop $0
    ${If} $PkAttr >= 0
      IntOp $R2 $PkAttr & 0x410
    ${Else}
      StrCpy $R2 -1
    ${EndIf}
    ${If} $R2 = 0
    ${AndIf} $PkLinks = 1
    ${AndIf} $PkFinal == "$RemovalFinal\remove.exe"
    ${AndIf} $PkHash != ""
      ${If} $RemoverHash == ""
        StrCpy $RemoverHash $PkHash
        StrCpy $RemoverSize $PkSize
      ${EndIf}
      ${If} $PkHash == $RemoverHash
      ${AndIf} $PkSize == $RemoverSize
        System::Alloc ${STARTUPINFO_SIZE}
        Pop $R2
        System::Call '*$R2(i ${STARTUPINFO_SIZE})'
        System::Alloc 24
        Pop $R3
        ; (The command line from a register: quotes in a literal would end System's string.)
        StrCpy $R4 '"$R0" $0'
        System::Call 'kernel32::CreateProcessW(w R0, w R4, p 0, p 0, i 0, i 0, p 0, p 0, p R2, p R3) i.R4'
        System::Free $R2
        ${If} $R4 <> 0
          System::Call '*$R3(p .R2, p .R4)'
          System::Call 'kernel32::CloseHandle(p R4)'
          StrCpy $R4 $R2
        ${Else}
          StrCpy $R4 ""
        ${EndIf}
        System::Free $R3
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R1)'
  ${EndIf}
  ${If} $R4 == ""
    StrCpy $1 ""
  ${Else}
    ${If} $1 = 1
      System::Call 'kernel32::WaitForSingleObject(p R4, i -1)'
      System::Call 'kernel32::GetExitCodeProcess(p R4, *i .r0)'
    ${Else}
      StrCpy $0 0
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R4)'
  ${EndIf}
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; After a removal (RunRemoval): once the process $1 has ended, its file uninstall.exe goes, and the
; tool's folder when nothing else is left in it (and with it the record of what the removal left);
; this program and its folder go when the system restarts.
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
    ${If} $PkResult == ""
      ReadRegStr $0 HKLM "${LEFT_KEY}" "InstallLocation"
      ${IfThen} $0 == $INSTDIR ${|} DeleteRegKey HKLM "${LEFT_KEY}" ${|}
    ${EndIf}
  ${EndIf}
  Delete /REBOOTOK "$EXEPATH"
  RMDir /REBOOTOK "$EXEDIR"
  Quit
FunctionEnd

!define ASK_USER_DATA "Удалить также данные, созданные программой?$\r$\n$\r$\n- подготовленные примеры (папки ${PK_OUTPUT_FOLDERS});$\r$\n- настройки программы кодирования для примеров (папки cnf.*);$\r$\n- выбор системы зондирования (bin\Praktikon.cnf) и bin\ascvar.cnf.$\r$\n$\r$\nПапка программы кодирования Sondix не затрагивается."

!macro PK_REMOVE_RELEASE_FILE DIR NAME SRC
  ; (The templates: PK_REMOVE_DATA_FILE.)
  !if "${DIR}" != "data"
    !insertmacro PK_ENTRY "${DIR}" "${NAME}" ""
    Call un.PkNoteRemoved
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
      Call un.PkNoteRemoved
    ${Else}
      StrCpy $PkChanged "$PkChanged$\r$\n    data\${NAME}"
    ${EndIf}
  ${ElseIf} $PkKind != missing
    Call un.PkNoteRemoved
  ${EndIf}
  !insertmacro PK_ENTRY "data" "${STEM}-${VERSION}${EXT}" ""
  Call un.PkInspect
  ${If} $PkKind == file
    Call un.PkHashFile
    ${IfThen} $PkHash == "${SHA}" ${|} Call un.PkNoteRemoved ${|}
  ${EndIf}
!macroend
!macro PK_REMOVE_CHANGED_DATA_FILE NAME SHA STEM EXT
  !insertmacro PK_ENTRY "data" "${NAME}" ""
  Call un.PkNoteRemoved
!macroend
!macro PK_REMOVE_WRITTEN KIND PATH ARGS
  !ifdef PK_WRITTEN_${KIND}
    StrCpy $PkPath "$INSTDIR\${PATH}"
    StrCpy $PkExpect "$RootFinal\${PATH}"
    Call un.PkRemoveTree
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

; (A link that stayed is in PkLeft, with its target.)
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
!macro PK_RECORD_LEFT_DATA_FILE NAME SHA STEM EXT
  !insertmacro PK_ENTRY "data" "${NAME}" ""
  Call un.PkInspect
  ${If} $PkKind == file
    Call un.PkHashFile
    ${IfThen} $PkHash != "" ${|} WriteRegStr HKLM "${LEFT_KEY}" "data\${NAME}" "$PkHash" ${|}
  ${EndIf}
!macroend
; What the removal left in the tool's folder, recorded for the next installation (LEFT_KEY): the
; folder and the templates kept, as they are now.
Function un.RecordLeft
  DeleteRegKey HKLM "${LEFT_KEY}"
  StrCpy $PkPath $INSTDIR
  StrCpy $PkExpect $RootFinal
  Call un.PkInspect
  ${If} $PkKind == dir
    WriteRegStr HKLM "${LEFT_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${LEFT_KEY}" "FolderId" "$PkId"
    !insertmacro PK_EACH_DATA_FILE PK_RECORD_LEFT_DATA_FILE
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
