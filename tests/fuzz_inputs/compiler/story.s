// A short story: a message, a choice, a call, variables and the two kinds of click wait.
!V1=5
>Alice
Hello there
@SELECT
{
<Yes
!V2=1
<No
!V2=2
}
@CALL SUB
!V4=V3+V2
Second line\
=
Third line
:HOLD
@GAME
@GO HOLD
