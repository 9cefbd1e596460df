// The emoji keyword table: each emoji with its blank-separated lower-case keywords, the short-name
// index (":name:" names) and the keyword search.
const TABLE = `
😀 grinning happy
😃 smiley happy joy
😄 smile happy laugh
😁 grin beaming teeth
😆 laughing satisfied lol
😅 sweat smile relief
🤣 rofl rolling floor laughing
😂 joy tears laughing lol
🙂 slight smile
🙃 upside down silly
😉 wink flirt
😊 blush happy shy
😇 innocent angel halo
🥰 adore love hearts
😍 heart eyes love crush
🤩 starstruck excited wow
😘 kiss blow love
😋 yum delicious tasty
😛 tongue playful
😜 winking tongue crazy
🤪 zany crazy wild
🤑 money rich dollar
🤗 hug hugging
🤭 giggle oops
🤫 shush quiet secret
🤔 thinking hmm
🤨 eyebrow skeptical
😐 neutral meh
😏 smirk smug
😒 unamused annoyed
🙄 eyeroll whatever
😬 grimace awkward
😌 relieved calm
😔 pensive sad
😴 sleeping zzz
😷 mask sick
🤒 fever sick thermometer
🤕 bandage hurt injured
🤢 nauseated sick green
🤮 vomit sick
🥵 hot heat sweating
🥶 freezing cold
🤯 mindblown exploding head
🤠 cowboy hat
🥳 party celebrate birthday
😎 cool sunglasses
🤓 nerd geek glasses
😟 worried
😮 wow surprised open mouth
😲 astonished shocked
😳 flushed embarrassed
🥺 pleading puppy eyes
😢 cry tear sad
😭 sob crying loud
😱 scream fear shock
😩 weary tired
😤 huff triumph steam
😡 rage pout angry
😠 angry mad
🤬 cursing swearing
😈 devil smiling evil
💀 skull dead
💩 poop
👻 ghost boo
👽 alien
🤖 robot bot
👋 wave hello bye
✋ hand stop high five
👌 ok perfect
✌️ victory peace
🤞 crossed fingers luck
🤟 loveyou gesture
🤘 rock horns metal
👈 left point
👉 right point
👍 thumbs up like good yes
👎 thumbsdown dislike bad no
✊ fist raised
👊 punch fist bump
👏 clap applause bravo
🙌 hooray raised hands praise
🤝 handshake deal agreement
🙏 pray please thanks
💪 muscle strong flex
🫶 heart hands love
👀 eyes look see
🧠 brain smart
👶 baby
👦 boy
👧 girl
👨 man
👩 woman
👸 princess queen
🧙 wizard mage
🤷 shrug dunno
🤦 facepalm
💃 dancer dance woman
🕺 dancing man dance
🐶 dog puppy
🐱 cat kitten
🐰 rabbit bunny
🦊 fox
🐻 bear
🐼 panda
🐯 tiger
🦁 lion king
🐷 pig
🐸 frog
🐵 monkey
🙈 seenoevil monkey
🙉 hearnoevil monkey
🙊 speaknoevil monkey
🐧 penguin
🦉 owl
🦄 unicorn magic
🐝 bee honeybee
🦋 butterfly
🐢 turtle slow
🐙 octopus
🐬 dolphin
🐳 whale
🦈 shark
🐘 elephant
🐴 horse
🌸 blossom cherry flower
🌹 rose flower
🌻 sunflower
🌵 cactus
🍀 clover luck
🍎 apple red fruit
🍊 orange tangerine
🍋 lemon
🍌 banana
🍉 watermelon
🍇 grapes
🍓 strawberry
🍑 peach
🍞 bread
🍔 burger hamburger
🍟 fries
🍕 pizza
🌮 taco
🍣 sushi
🍜 ramen noodles
🍦 icecream
🍩 donut doughnut
🍪 cookie
🎂 birthday cake
🧁 cupcake
🍫 chocolate
🍭 lollipop
🍿 popcorn
☕ coffee hot drink
🍺 beer
🍻 cheers beers
🥂 toast champagne glasses
🍷 wine
🍹 cocktail tropical drink
⚽ soccer football
🏀 basketball
🥊 boxing glove
🏆 trophy winner champion
🥇 gold medal first
🥈 silver medal second
🥉 bronze medal third
🏅 medal sports
🎮 gaming video game controller
🎲 dice game
♟️ chess pawn
🎯 bullseye dart target
🎤 microphone karaoke sing
🎧 headphones music
🎸 guitar rock
🎹 piano keyboard
🥁 drum
🎺 trumpet
🎻 violin
🎵 note music
🎶 notes music
🎬 movie clapper film
🎨 art palette paint
🚗 car automobile
🏎️ racing car
🚲 bicycle bike
✈️ airplane plane flight travel
🚀 rocket launch space
🛸 ufo flying saucer
🚁 helicopter
⛵ sailboat boat
🚂 train locomotive
🏠 house home
🏖️ beach vacation
🌋 volcano
🌍 earth globe world
🌙 moon night crescent
⭐ star
🌟 glowing star sparkle
☀️ sun sunny
🌧️ rain
⛈️ storm thunder
❄️ snowflake snow cold
🌈 rainbow pride
🔥 fire hot lit flame
💧 droplet water
🌊 ocean wave sea
❤️ red heart love
🧡 orangeheart
💛 yellow heart
💚 green heart
💙 blue heart
💜 purple heart
🖤 black heart
🤍 white heart
💔 broken heart heartbreak
💕 two hearts love
💞 revolving hearts
💓 heartbeat beating heart
💖 sparkling heart
💘 cupid arrow heart
💝 heartgift ribbon
💯 hundred 100 perfect score
✅ check yes done
❌ cross no wrong
❗ exclamation important
❓ question
⚠️ warning caution
🚫 prohibited forbidden
♻️ recycle
✨ sparkles shiny magic
💥 boom collision explosion
💫 stars dizzy
💤 zzz sleep
💬 speech bubble chat
💭 thought bubble think
🔔 bell notification
🆕 new
➕ plus add
🔞 adult eighteen
🏁 checkered flag finish race
🎁 gift present
🎈 balloon party
🎉 tada party popper celebration
🎊 confetti ball
🎄 christmas tree
🎃 pumpkin halloween jack lantern
🎆 fireworks
💎 gem diamond jewel
👑 crown king queen royal
💍 ring engagement
💄 lipstick makeup
💰 moneybag money
💵 cash dollar
📱 phone mobile
💻 laptop computer
📷 camera photo
📹 videocamera
📺 television tv
💡 bulb idea light
📚 books study
✏️ pencil
📝 memo note
📌 pushpin pin
📎 paperclip
✂️ scissors cut
🔒 lock locked
🔑 key
🔨 hammer tool
⚙️ gear settings
💣 bomb
🛡️ shield
🧸 teddy bear toy
⏰ alarm clock
⌛ hourglass time
📦 package box
✉️ envelope mail letter
📣 megaphone announce
🔊 loud speaker volume
🔇 mute speaker silent
🎙️ studio microphone podcast
💊 pill medicine
🧪 testtube science
🪄 wand magic
🕯️ candle
`;

export const EMOJI_KEYWORDS = Object.freeze(TABLE.trim().split('\n').map((line) => {
  const at = line.indexOf(' ');
  return Object.freeze({ emoji: line.slice(0, at), keywords: line.slice(at + 1).trim() });
}));

const SHORT_NAMES = new Map();
for (const { emoji, keywords } of EMOJI_KEYWORDS) {
  const name = keywords.split(' ')[0].toLowerCase();
  if (!SHORT_NAMES.has(name)) SHORT_NAMES.set(name, emoji);
}

// ":name:" to its emoji, or null.
export const emojiByShortName = (name) => SHORT_NAMES.get(String(name).toLowerCase()) || null;

export function searchEmoji(query) {
  const q = String(query || '').trim().toLowerCase();
  if (!q) return [];
  return EMOJI_KEYWORDS.filter((e) => e.keywords.includes(q));
}
