; The release's files written: staged beside their places, then swapped in all together or not
; at all; a template that an instructor changed stays, with the new version beside it.

Var PkIndex
Var PkLimit
Var PkAside
; Of an update: the templates in data kept as an instructor changed them ("|NAME|..."), and the
; lines of the message that tells so.
Var PkKept
Var PkKeptText

; What each installation put in data, NAME = SHA-256 (PK_EACH_DATA_FILE's form): an update tells
; from it which templates an instructor has changed since.
!define DATA_KEY "${UNINSTALL_KEY}\DataFiles"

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
