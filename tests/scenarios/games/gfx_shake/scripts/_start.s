// A horizontal shake over a picture whose red channel is its column.
@BG RAMP,4
@SHAKE 0,10,80
!V1=1
:HOLD
@GAME
@GO HOLD
