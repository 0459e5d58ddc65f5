// A background at speed 0 does not end the frame's run; any other speed does.
@BG B01,0
!V1=1
@BG B02,1
!V2=1
=
