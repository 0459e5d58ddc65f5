// Control flow that runs without waiting, then a menu answered by its cancel branch.
@BG B01,0
@IF V0=1 !V1=99
!V2=1
@IF V0=1
{
!V3=99
!V3=98
}
!V4=1
@IF V0=0
{
!V5=1
}
@ELSE
{
!V5=2
}
@LOOP V0=1
{
!V6=99
}
@LOOP
{
!V7=V7+1
@IF V7=4 @GO LOOPDONE
}
:LOOPDONE
@SWITCH
{
<(V0=1)A
!V8=1
<(V0=2)B
!V8=2
}
!V9=1
!V10=2
@CJMP V10
{
<A
!V11=1
<B
!V11=2
<C
!V11=3
<D
!V11=4
}
!V12=1
!V13=3
@SELECT V13
{
<A
!V14=1
<B
!V14=2
<C
!V14=3
}
@JMP NOWHERE
!V15=1
{
@CALL DEEP
!V16=S801
}
@CALL2 SUBSLOT
!V18=S852
!V19=S800
=
@SELECT V0
{
<One
!V21=1
<Two
!V21=2
<CANCEL
!V21=9
}
@CALL CH1
!V23=1
=
