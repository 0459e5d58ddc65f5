// With S10 set every record ends the frame's run.
!S10=1
!V1=V1+1
!V1=V1+1
!V1=V1+1
!V1=V1+1
!V1=V1+1
!V1=V1+1
=
