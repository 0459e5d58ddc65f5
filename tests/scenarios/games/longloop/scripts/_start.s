// 200000 assignments that never yield still let frames come.
@LOOP D1<200000
{
!D1=D1+1
}
!V1=1
=
