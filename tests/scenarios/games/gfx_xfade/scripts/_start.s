// A timed cross-fade of 1000 counter units.
@BG SFFF,4
@BG S000,1000
:HOLD
@GAME
@GO HOLD
