// A view of the player.
