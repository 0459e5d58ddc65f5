// The farewell, called from the story and returning to it.
@SHAKE 0,10,80
#AOI
遊んでくれてありがとう。
!V2=V2+1
@RETURN
