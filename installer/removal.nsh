; The removal's parts: the installer that, run as uninstall.exe, hands over to its uninstaller; a
; tree removed without entering a link; a template kept when an instructor changed it; what the
; installer made and the program never used; and the last page's list of what stayed.

; What could not be removed, the first few, one line each.
Var PkLeft
; Of a removal: the templates changed since they were installed, one line each.
Var PkChanged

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
