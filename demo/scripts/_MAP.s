#RULE_ETC
// The demo's click map: two doors on a wall, lit while the pointer is on them.
:DOORS
TYPE:0
GRA:DOORS,DOORS_LIT
*,150,150,330,450
*,470,150,650,450
