// Three layout sprites on overlapping positions, drawn in the default order.
!S50=0
!S73=200
!S74=260
!S75=320
@BG S000,0
@SPR A,B,C,4
:HOLD
@GAME
@GO HOLD
