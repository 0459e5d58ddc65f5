// A white screen fading out to black over eight frames.
@BG SFFF,4
@BG S000,1
:HOLD
@GAME
@GO HOLD
