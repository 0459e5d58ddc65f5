// One layout sprite sliding in from 100 pixels to the left.
!S70=320
@BG S000,0
@SPR A,4
@IN_SPR 0,500,-100,0
!V1=1
:HOLD
@GAME
@GO HOLD
