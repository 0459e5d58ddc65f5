// Solid-colour backgrounds, one a frame.
@BG SF0F,4
@BG S000,4
@BG S0G0,4
@BG S0000,4
:HOLD
@GAME
@GO HOLD
