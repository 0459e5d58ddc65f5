// A mask fade: the old white screen vanishes over black in the mask's order.
@BG SFFF,4
@BG S000,0
@MFADE 255,MASK1
!V1=1
:HOLD
@GAME
@GO HOLD
