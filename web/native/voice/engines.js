// The rooms' voice engines by room code: kept apart from the panel so that a window can ask which rooms
// are in voice without loading the engine.
export const engines = new Map();   // code -> RoomVoice (in voice, or waiting to reconnect)
export const voiceRoomCodes = () => [...engines.keys()];
