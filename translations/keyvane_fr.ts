<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en">
  <context>
    <name>CGLView</name>
    <message>
      <source>Accuracy:</source>
      <translation>Précision :</translation>
    </message>
    <message>
      <source>Song: </source>
      <translation>Morceau : </translation>
    </message>
    <message>
      <source>%1 %</source>
      <translation>%1 %</translation>
    </message>
    <message>
      <source>Bar: </source>
      <translation>Mesure : </translation>
    </message>
  </context>
  <context>
    <name>CRunSummary</name>
    <message>
      <source>Notes right</source>
      <translation>Notes justes</translation>
    </message>
    <message>
      <source>This run: a new best!</source>
      <translation>Ce passage : un nouveau record !</translation>
    </message>
    <message>
      <source>Best: this run</source>
      <translation>Meilleur : ce passage</translation>
    </message>
    <message>
      <source>Left hand</source>
      <translation>Main gauche</translation>
    </message>
    <message>
      <source>Right hand</source>
      <translation>Main droite</translation>
    </message>
    <message>
      <source>Play Along</source>
      <translation>Jouer avec</translation>
    </message>
    <message>
      <source>Follow you</source>
      <translation>Vous suit</translation>
    </message>
    <message>
      <source>right hand</source>
      <translation>main droite</translation>
    </message>
    <message>
      <source>left hand</source>
      <translation>main gauche</translation>
    </message>
    <message>
      <source>both hands</source>
      <translation>deux mains</translation>
    </message>
    <message>
      <source>Wrong</source>
      <translation>Fausses</translation>
    </message>
    <message>
      <source>Late</source>
      <translation>En retard</translation>
    </message>
    <message>
      <source>Missed</source>
      <translation>Manquées</translation>
    </message>
    <message>
      <source>Accuracy</source>
      <translation>Précision</translation>
    </message>
    <message>
      <source>Time</source>
      <translation>Durée</translation>
    </message>
    <message>
      <source>%1, %2, speed %3 %</source>
      <translation>%1, %2, vitesse %3 %</translation>
    </message>
    <message>
      <source>This run</source>
      <translation>Cette fois</translation>
    </message>
    <message>
      <source>Previous (%1)</source>
      <translation>Précédente (%1)</translation>
    </message>
    <message>
      <source>Previous: none yet</source>
      <translation>Précédente : aucune encore</translation>
    </message>
    <message>
      <source>Best (%1)</source>
      <translation>Meilleure (%1)</translation>
    </message>
    <message>
      <source>1 low note was played for you: it is below your keyboard's range.</source>
      <translation>1 note grave a été jouée pour vous : elle est sous l’étendue de votre clavier.</translation>
    </message>
    <message>
      <source>%1 low notes were played for you: they are below your keyboard's range.</source>
      <translation>%1 notes graves ont été jouées pour vous : elles sont sous l’étendue de votre clavier.</translation>
    </message>
    <message>
      <source>1 high note was played for you: it is above your keyboard's range.</source>
      <translation>1 note aiguë a été jouée pour vous : elle est au-dessus de l’étendue de votre clavier.</translation>
    </message>
    <message>
      <source>%1 high notes were played for you: they are above your keyboard's range.</source>
      <translation>%1 notes aiguës ont été jouées pour vous : elles sont au-dessus de l’étendue de votre clavier.</translation>
    </message>
    <message>
      <source>Press any key or click to close</source>
      <translation>Appuyez sur une touche ou cliquez pour fermer</translation>
    </message>
    <message>
      <source>Right</source>
      <comment>notes played right</comment>
      <translation>Justes</translation>
    </message>
  </context>
  <context>
    <name>CSettings</name>
    <message>
      <source>a folder</source>
      <translation>un dossier</translation>
    </message>
    <message>
      <source>missing</source>
      <translation>absent</translation>
    </message>
    <message>
      <source>a device, a pipe or a socket</source>
      <translation>un périphérique, un tube ou une socket</translation>
    </message>
  </context>
  <context>
    <name>GuiBarRuler</name>
    <message>
      <source>Bars of the song: click to start from a bar, drag over bars to repeat them.
Right-click or Escape to stop repeating. Left and Right move the start bar;
with Shift they change the repeated bars.</source>
      <translation>Mesures du morceau : cliquez pour commencer à une mesure, faites glisser sur des mesures pour les répéter.
Clic droit ou Échap arrête la répétition. Gauche et Droite déplacent la mesure de départ ;
avec Maj, elles changent les mesures répétées.</translation>
    </message>
    <message>
      <source>Start From This Bar</source>
      <translation>Commencer à cette mesure</translation>
    </message>
    <message>
      <source>Stop Repeating Bars</source>
      <translation>Arrêter de répéter les mesures</translation>
    </message>
  </context>
  <context>
    <name>GuiKeyboardSetupDialog</name>
    <message>
      <source>Dialog</source>
      <translation>Dialogue</translation>
    </message>
    <message>
      <source>Setup Your Piano Keyboard</source>
      <translation>Réglez votre clavier de piano</translation>
    </message>
    <message>
      <source>Right Notes</source>
      <translation>Notes justes</translation>
    </message>
    <message>
      <source>sound:</source>
      <translation>son :</translation>
    </message>
    <message>
      <source>volume:</source>
      <translation>volume :</translation>
    </message>
    <message>
      <source>%</source>
      <translation>%</translation>
    </message>
    <message>
      <source>Test</source>
      <translation>Essai</translation>
    </message>
    <message>
      <source>Wrong Notes</source>
      <translation>Fausses notes</translation>
    </message>
    <message>
      <source>Keyboard Note Range</source>
      <translation>Étendue du clavier</translation>
    </message>
    <message>
      <source>Lowest Note:</source>
      <translation>Note la plus grave :</translation>
    </message>
    <message>
      <source>The note number between 0 and 127</source>
      <translation>Le numéro de note entre 0 et 127</translation>
    </message>
    <message>
      <source>000; </source>
      <translation>000; </translation>
    </message>
    <message>
      <source>Highest Note:</source>
      <translation>Note la plus aiguë :</translation>
    </message>
    <message>
      <source>Reset</source>
      <translation>Réinitialiser</translation>
    </message>
    <message>
      <source>Piano Keyboard Settings</source>
      <translation>Réglages du clavier de piano</translation>
    </message>
    <message>
      <source>Choose the right and wrong sound for your playing.</source>
      <translation>Choisissez le son des notes justes et des fausses notes.</translation>
    </message>
    <message>
      <source>You can use the PC keyboard instead of a MIDI keyboard; 'x' is middle C.</source>
      <translation>Vous pouvez utiliser le clavier de l’ordinateur au lieu d’un clavier MIDI ; « x » est le do central.</translation>
    </message>
    <message>
      <source>Opps, you have &lt;b&gt;0 notes&lt;/b&gt; on your keyboard!</source>
      <translation>Oups, votre clavier a &lt;b&gt;0 note&lt;/b&gt; !</translation>
    </message>
    <message>
      <source>Your keyboard range is &lt;b&gt;octaves %1&lt;/b&gt; and &lt;b&gt;semitones %2&lt;/b&gt;; 60 is middle C.</source>
      <translation>L’étendue de votre clavier est de &lt;b&gt;%1 octaves&lt;/b&gt; et &lt;b&gt;%2 demi-tons&lt;/b&gt; ; 60 est le do central.</translation>
    </message>
  </context>
  <context>
    <name>GuiLoopingPopup</name>
    <message>
      <source>Form</source>
      <translation>Formulaire</translation>
    </message>
    <message>
      <source>Repeat Bars:</source>
      <translation>Mesures à répéter :</translation>
    </message>
    <message>
      <source>End bar</source>
      <translation>Mesure de fin</translation>
    </message>
    <message>
      <source>Repeat End Bar: </source>
      <translation>Fin de la répétition : </translation>
    </message>
    <message>
      <source>Repeat Bar is disabled</source>
      <translation>La répétition est désactivée</translation>
    </message>
  </context>
  <context>
    <name>GuiMicrophoneSetup</name>
    <message>
      <source>Microphone</source>
      <translation>Microphone</translation>
    </message>
    <message>
      <source>Calibrate</source>
      <translation>Étalonner</translation>
    </message>
    <message>
      <source>Wear headphones, or mute your own part in the built-in synthesizer, so that the accompaniment is not heard as your playing.</source>
      <translation>Portez un casque, ou coupez votre propre partie dans le synthétiseur intégré, pour que l’accompagnement ne soit pas pris pour votre jeu.</translation>
    </message>
    <message>
      <source>Device:</source>
      <translation>Périphérique :</translation>
    </message>
    <message>
      <source>Level:</source>
      <translation>Niveau :</translation>
    </message>
    <message>
      <source>Default</source>
      <translation>Par défaut</translation>
    </message>
    <message>
      <source>Calibrate once in the room you play in: a few seconds of silence, then three notes.</source>
      <translation>Étalonnez une fois dans la pièce où vous jouez : quelques secondes de silence, puis trois notes.</translation>
    </message>
    <message>
      <source>The microphone cannot be opened; the log says why.</source>
      <translation>Le microphone ne peut pas être ouvert ; le journal dit pourquoi.</translation>
    </message>
    <message>
      <source>Quiet, please: listening to the room ...</source>
      <translation>Silence, s’il vous plaît : écoute de la pièce…</translation>
    </message>
    <message>
      <source>Now play C4, E4 and G4 (middle C, then the E and the G above it), one after another ...</source>
      <translation>Jouez maintenant do4, mi4 et sol4 (le do central, puis le mi et le sol au-dessus), l’un après l’autre…</translation>
    </message>
    <message>
      <source>Room %1 dB, piano %2 dB: </source>
      <translation>Pièce %1 dB, piano %2 dB : </translation>
    </message>
    <message>
      <source>the piano is heard well.</source>
      <translation>le piano s’entend bien.</translation>
    </message>
    <message>
      <source>the piano is hardly louder than the room; bring the microphone nearer to it.</source>
      <translation>le piano est à peine plus fort que la pièce ; rapprochez-en le microphone.</translation>
    </message>
  </context>
  <context>
    <name>GuiMidiSettingsDialog</name>
    <message>
      <source>Dialog</source>
      <translation>Dialogue</translation>
    </message>
    <message>
      <source>Select the MIDI devices</source>
      <translation>Choisissez les périphériques MIDI</translation>
    </message>
    <message>
      <source>Midi Input Device:</source>
      <translation>Entrée MIDI :</translation>
    </message>
    <message>
      <source>Midi Output Device:</source>
      <translation>Sortie MIDI :</translation>
    </message>
    <message>
      <source>Latency</source>
      <translation>Latence</translation>
    </message>
    <message>
      <source>0 (msec)</source>
      <translation>0 (ms)</translation>
    </message>
    <message>
      <source>SoundFont:</source>
      <translation>SoundFont :</translation>
    </message>
    <message>
      <source>Choose ...</source>
      <translation>Choisir…</translation>
    </message>
    <message>
      <source>Test</source>
      <translation>Essai</translation>
    </message>
  </context>
  <context>
    <name>GuiMidiSetupDialog</name>
    <message>
      <source>Midi Setup</source>
      <translation>Réglages MIDI</translation>
    </message>
    <message>
      <source>None (PC Keyboard)</source>
      <translation>Aucune (clavier de l’ordinateur)</translation>
    </message>
    <message>
      <source>None</source>
      <translation>Aucune</translation>
    </message>
    <message>
      <source>none found</source>
      <translation>aucune trouvée</translation>
    </message>
    <message>
      <source>If you don't have a MIDI keyboard you can use the PC keyboard; 'x' is middle C.</source>
      <translation>Sans clavier MIDI, vous pouvez utiliser le clavier de l’ordinateur ; « x » est le do central.</translation>
    </message>
    <message>
      <source>The use of Midi Through is not recommended!</source>
      <translation>Midi Through est déconseillé !</translation>
    </message>
    <message>
      <source>Midi Input Device: </source>
      <translation>Entrée MIDI : </translation>
    </message>
    <message>
      <source>No Sound Output Device selected; Choose a Midi Output Device </source>
      <translation>Aucune sortie sonore choisie ; choisissez une sortie MIDI </translation>
    </message>
    <message>
      <source>Choose "%1" to hear the music through this computer.</source>
      <translation>Choisissez « %1 » pour entendre la musique sur cet ordinateur.</translation>
    </message>
    <message>
      <source>Note: the Microsoft SW Synth introduces an unwanted delay!</source>
      <translation>Remarque : le Microsoft SW Synth ajoute un retard gênant !</translation>
    </message>
    <message>
      <source>Midi Output Device: </source>
      <translation>Sortie MIDI : </translation>
    </message>
    <message>
      <source>%1 mSec</source>
      <translation>%1 ms</translation>
    </message>
    <message>
      <source>Choose a SoundFont</source>
      <translation>Choisir une SoundFont</translation>
    </message>
    <message>
      <source>SoundFont files (*.sf2 *.sf3)</source>
      <translation>Fichiers SoundFont (*.sf2 *.sf3)</translation>
    </message>
    <message>
      <source>The built-in synthesizer cannot sound: no audio output answers (JACK, PipeWire, PulseAudio or ALSA). Install pipewire-pulse, or choose a MIDI output.</source>
      <translation>Le synthétiseur intégré ne peut pas sonner : aucune sortie audio ne répond (JACK, PipeWire, PulseAudio ou ALSA). Installez pipewire-pulse ou choisissez une sortie MIDI.</translation>
    </message>
    <message>
      <source>The built-in synthesizer has no SoundFont: install fluid-soundfont-gm, or choose a SoundFont file.</source>
      <translation>Le synthétiseur intégré n’a pas de SoundFont : installez fluid-soundfont-gm ou choisissez un fichier SoundFont.</translation>
    </message>
    <message>
      <source>The built-in synthesizer cannot use the SoundFont file: it is missing or no SoundFont. Choose another SoundFont file.</source>
      <translation>Le synthétiseur intégré ne peut pas utiliser le fichier SoundFont : il est absent ou n’est pas une SoundFont. Choisissez un autre fichier SoundFont.</translation>
    </message>
    <message>
      <source>Test: "%1" cannot be opened; nothing was played.</source>
      <translation>Essai : « %1 » ne peut pas être ouvert ; rien n’a été joué.</translation>
    </message>
    <message>
      <source>Test: played C-E-G on "%1", channel %2. Heard nothing? Check that it is switched on and turned up.</source>
      <translation>Essai : do-mi-sol joué sur « %1 », canal %2. Rien entendu ? Vérifiez qu’il est allumé et que le volume est monté.</translation>
    </message>
    <message>
      <source>The MIDI output "%1" cannot be opened.</source>
      <translation>La sortie MIDI « %1 » ne peut pas être ouverte.</translation>
    </message>
    <message>
      <source>No sound</source>
      <translation>Pas de son</translation>
    </message>
    <message>
      <source>You can still practise and see your notes on the score, without hearing them. "No sound" above the score opens this setup again.</source>
      <translation>Vous pouvez quand même vous exercer et voir vos notes sur la partition, sans les entendre. « Pas de son » au-dessus de la partition rouvre ces réglages.</translation>
    </message>
    <message>
      <source>Go On Without Sound</source>
      <translation>Continuer sans son</translation>
    </message>
    <message>
      <source>Choose Another Output</source>
      <translation>Choisir une autre sortie</translation>
    </message>
    <message>
      <source>Enter a value for the latency fix in milliseconds</source>
      <translation>Compensation de latence en millisecondes</translation>
    </message>
    <message>
      <source>The latency fix works by running the music ahead of what you&lt;br&gt;are playing to counteract the delay within the sound generator.&lt;br&gt;&lt;br&gt;You will need a piano &lt;b&gt;with speakers&lt;/b&gt; that are &lt;b&gt;turned up&lt;/b&gt;.&lt;br&gt;&lt;br&gt;Enter the time in milliseconds for the delay (1000 mSec = 1 sec)&lt;br&gt;(For the Microsoft GS Wavetable SW Synth try a value of 150)&lt;br&gt;If you are not sure enter a value of zero.</source>
      <translation>La compensation de latence joue la musique en avance sur votre jeu&lt;br&gt;pour compenser le retard du générateur de sons.&lt;br&gt;&lt;br&gt;Il vous faut un piano &lt;b&gt;avec haut-parleurs&lt;/b&gt; dont le volume est &lt;b&gt;monté&lt;/b&gt;.&lt;br&gt;&lt;br&gt;Entrez le retard en millisecondes (1000 ms = 1 s)&lt;br&gt;(Pour le Microsoft GS Wavetable SW Synth, essayez 150)&lt;br&gt;En cas de doute, entrez zéro.</translation>
    </message>
    <message>
      <source>The MIDI input "%1" cannot be opened.</source>
      <translation>L’entrée MIDI « %1 » ne peut pas être ouverte.</translation>
    </message>
  </context>
  <context>
    <name>GuiNoticeBar</name>
    <message>
      <source>Close</source>
      <translation>Fermer</translation>
    </message>
    <message>
      <source>Close this message</source>
      <translation>Fermer ce message</translation>
    </message>
    <message>
      <source>No sound</source>
      <translation>Pas de son</translation>
    </message>
    <message>
      <source>Nothing can be heard: no sound output is set up. Click to open the MIDI setup.</source>
      <translation>Rien ne s’entend : aucune sortie sonore n’est réglée. Cliquez pour ouvrir les réglages MIDI.</translation>
    </message>
  </context>
  <context>
    <name>GuiPreferencesDialog</name>
    <message>
      <source>Dialog</source>
      <translation>Dialogue</translation>
    </message>
    <message>
      <source>Score Settings</source>
      <translation>Partition</translation>
    </message>
    <message>
      <source>Show Note Names</source>
      <translation>Afficher le nom des notes</translation>
    </message>
    <message>
      <source>Timing Markers</source>
      <translation>Repères de rythme</translation>
    </message>
    <message>
      <source>Follow stop point:</source>
      <translation>Point d’arrêt en suivi :</translation>
    </message>
    <message>
      <source>Practice Settings</source>
      <translation>Exercice</translation>
    </message>
    <message>
      <source>Count-in: one bar of clicks before playing and before each repetition</source>
      <translation>Décompte : une mesure de clics avant de jouer et avant chaque répétition</translation>
    </message>
    <message>
      <source>Metronome volume:</source>
      <translation>Volume du métronome :</translation>
    </message>
    <message>
      <source>Parts and Hands</source>
      <translation>Parties et mains</translation>
    </message>
    <message>
      <source>A part for each track, also where tracks share a channel</source>
      <translation>Une partie par piste, même quand des pistes partagent un canal</translation>
    </message>
    <message>
      <source>Tell the hands of a one-track piano apart by the music (off: split at middle C)</source>
      <translation>Séparer d’après la musique les mains d’un piano sur une seule piste (désactivé : partage au do central)</translation>
    </message>
    <message>
      <source>These take effect when a song is opened.</source>
      <translation>Ces réglages s’appliquent au prochain morceau ouvert.</translation>
    </message>
    <message>
      <source>Video Settings</source>
      <translation>Affichage</translation>
    </message>
    <message>
      <source>Video optimisation</source>
      <translation>Optimisation de l’affichage</translation>
    </message>
    <message>
      <source>Preferences</source>
      <translation>Préférences</translation>
    </message>
    <message>
      <source>Language</source>
      <translation>Langue</translation>
    </message>
    <message>
      <source>Language:</source>
      <translation>Langue :</translation>
    </message>
    <message>
      <source>System language</source>
      <translation>Langue du système</translation>
    </message>
    <message>
      <source>The language takes effect at the next start.</source>
      <translation>La langue s’applique au prochain démarrage.</translation>
    </message>
    <message>
      <source>Automatic (Recommended)</source>
      <translation>Automatique (recommandé)</translation>
    </message>
    <message>
      <source>On the Beat</source>
      <translation>Sur le temps</translation>
    </message>
    <message>
      <source>After the Beat</source>
      <translation>Après le temps</translation>
    </message>
  </context>
  <context>
    <name>GuiSidePanel</name>
    <message>
      <source>Side Panel</source>
      <translation>Panneau latéral</translation>
    </message>
    <message>
      <source>Book:</source>
      <translation>Recueil :</translation>
    </message>
    <message>
      <source>Song:</source>
      <translation>Morceau :</translation>
    </message>
    <message>
      <source>Skill</source>
      <translation>Mode</translation>
    </message>
    <message>
      <source>Listen</source>
      <translation>Écouter</translation>
    </message>
    <message>
      <source>Follow you</source>
      <translation>Vous suit</translation>
    </message>
    <message>
      <source>Play Along</source>
      <translation>Jouer avec</translation>
    </message>
    <message>
      <source>Hands</source>
      <translation>Mains</translation>
    </message>
    <message>
      <source>Right</source>
      <translation>Droite</translation>
    </message>
    <message>
      <source>Both</source>
      <translation>Les deux</translation>
    </message>
    <message>
      <source>Left</source>
      <translation>Gauche</translation>
    </message>
    <message>
      <source>Volume of your own notes: up louder, down softer</source>
      <translation>Volume de vos propres notes : vers le haut plus fort, vers le bas plus doux</translation>
    </message>
    <message>
      <source>Parts</source>
      <translation>Parties</translation>
    </message>
    <message>
      <source>Volume of the selected part against the rest of the song: up louder, down softer</source>
      <translation>Volume de la partie choisie face au reste du morceau : vers le haut plus fort, vers le bas plus doux</translation>
    </message>
    <message>
      <source>Mute the currently selected part</source>
      <translation>Couper le son de la partie choisie</translation>
    </message>
    <message>
      <source>Mute your part when playing</source>
      <translation>Couper votre partie en jouant</translation>
    </message>
    <message>
      <source>Your piano's volume</source>
      <translation>Volume de votre piano</translation>
    </message>
    <message>
      <source>Volume of the selected part</source>
      <translation>Volume de la partie choisie</translation>
    </message>
  </context>
  <context>
    <name>GuiSongDetailsDialog</name>
    <message>
      <source>Notes right</source>
      <translation>Notes justes</translation>
    </message>
    <message>
      <source>Dialog</source>
      <translation>Dialogue</translation>
    </message>
    <message>
      <source>TextLabel</source>
      <translation>TextLabel</translation>
    </message>
    <message>
      <source> Song Details</source>
      <translation> Détails du morceau</translation>
    </message>
    <message>
      <source>Right Hand Channel:</source>
      <translation>Canal de la main droite :</translation>
    </message>
    <message>
      <source>Left Hand Channel:</source>
      <translation>Canal de la main gauche :</translation>
    </message>
    <message>
      <source>Song Details</source>
      <translation>Détails du morceau</translation>
    </message>
    <message>
      <source>Date</source>
      <translation>Date</translation>
    </message>
    <message>
      <source>Mode</source>
      <translation>Mode</translation>
    </message>
    <message>
      <source>Hand</source>
      <translation>Main</translation>
    </message>
    <message>
      <source>Speed</source>
      <translation>Vitesse</translation>
    </message>
    <message>
      <source>Accuracy</source>
      <translation>Précision</translation>
    </message>
    <message>
      <source>Right</source>
      <translation>Droite</translation>
    </message>
    <message>
      <source>Wrong</source>
      <translation>Fausses</translation>
    </message>
    <message>
      <source>Late</source>
      <translation>En retard</translation>
    </message>
    <message>
      <source>Missed</source>
      <translation>Manquées</translation>
    </message>
    <message>
      <source>Time</source>
      <translation>Durée</translation>
    </message>
    <message>
      <source>No song open</source>
      <translation>Aucun morceau ouvert</translation>
    </message>
    <message>
      <source>No finished runs yet</source>
      <translation>Aucun passage terminé encore</translation>
    </message>
    <message>
      <source>Left</source>
      <translation>Gauche</translation>
    </message>
    <message>
      <source>Both</source>
      <translation>Les deux</translation>
    </message>
    <message>
      <source>Play Along</source>
      <translation>Jouer avec</translation>
    </message>
    <message>
      <source>Follow you</source>
      <translation>Vous suit</translation>
    </message>
    <message>
      <source>Right</source>
      <comment>notes played right</comment>
      <translation>Justes</translation>
    </message>
  </context>
  <context>
    <name>GuiTopBar</name>
    <message>
      <source>Top Bar</source>
      <translation>Barre du haut</translation>
    </message>
    <message>
      <source>Start playing music from the start</source>
      <translation>Jouer la musique depuis le début</translation>
    </message>
    <message>
      <source>Home</source>
      <translation>Home</translation>
    </message>
    <message>
      <source>Start and stop playing music</source>
      <translation>Lancer et arrêter la musique</translation>
    </message>
    <message>
      <source>Space</source>
      <translation>Space</translation>
    </message>
    <message>
      <source>Speed:</source>
      <translation>Vitesse :</translation>
    </message>
    <message>
      <source>Key:</source>
      <translation>Tonalité :</translation>
    </message>
    <message>
      <source>Transpose:</source>
      <translation>Transposer :</translation>
    </message>
    <message>
      <source>Start Bar:</source>
      <translation>Mesure de départ :</translation>
    </message>
    <message>
      <source>Start from here: the bar playing now becomes the start bar</source>
      <translation>Commencer ici : la mesure jouée maintenant devient la mesure de départ</translation>
    </message>
    <message>
      <source>Major</source>
      <translation>Majeur</translation>
    </message>
    <message>
      <source>Minor</source>
      <translation>Mineur</translation>
    </message>
    <message>
      <source>Repeat bars: how many bars play again and again from the start bar</source>
      <translation>Répéter des mesures : combien de mesures rejouent sans fin depuis la mesure de départ</translation>
    </message>
    <message>
      <source>Metronome</source>
      <translation>Métronome</translation>
    </message>
    <message>
      <source>Ctrl+M</source>
      <translation>Ctrl+M</translation>
    </message>
    <message>
      <source>Metronome on or off (Ctrl+M)</source>
      <translation>Métronome activé ou non (Ctrl+M)</translation>
    </message>
    <message>
      <source>Practice</source>
      <translation>Exercice</translation>
    </message>
    <message>
      <source>Speed up after</source>
      <translation>Accélérer après</translation>
    </message>
    <message>
      <source>While bars repeat: after this many repetitions in a row at 90 % accuracy or better, the speed rises by 5, up to 100 %</source>
      <translation>Pendant la répétition des mesures : après ce nombre de répétitions de suite à 90 % de précision ou plus, la vitesse monte de 5, jusqu’à 100 %</translation>
    </message>
    <message>
      <source> loops</source>
      <translation> tours</translation>
    </message>
    <message>
      <source>Playing music from the beginning</source>
      <translation>La musique joue depuis le début</translation>
    </message>
  </context>
  <context>
    <name>QObject</name>
    <message>
      <source>OpenGL support</source>
      <translation>Prise en charge d’OpenGL</translation>
    </message>
    <message>
      <source>This system does not support OpenGL which is needed to run Keyvane.</source>
      <translation>Ce système ne prend pas en charge OpenGL, dont Keyvane a besoin.</translation>
    </message>
  </context>
  <context>
    <name>StartupOptions</name>
    <message>
      <source>no such file</source>
      <translation>fichier introuvable</translation>
    </message>
    <message>
      <source>it is a folder, not a MIDI file</source>
      <translation>c’est un dossier, pas un fichier MIDI</translation>
    </message>
    <message>
      <source>it is not a regular file</source>
      <translation>ce n’est pas un fichier ordinaire</translation>
    </message>
    <message>
      <source>it cannot be read (%1)</source>
      <translation>il ne peut pas être lu (%1)</translation>
    </message>
    <message>
      <source>Cannot open "%1": %2</source>
      <translation>Impossible d’ouvrir « %1 » : %2</translation>
    </message>
  </context>
  <context>
    <name>Window</name>
    <message>
      <source>Keyvane</source>
      <translation>Keyvane</translation>
    </message>
    <message>
      <source>The speed-up raises speeds below %1 %: lower the speed to use it</source>
      <translation>L’accélération ne monte que les vitesses sous %1 % : baissez la vitesse pour l’utiliser</translation>
    </message>
    <message>
      <source>&amp;Open...</source>
      <translation>&amp;Ouvrir…</translation>
    </message>
    <message>
      <source>Ctrl+O</source>
      <translation>Ctrl+O</translation>
    </message>
    <message>
      <source>Open an existing file</source>
      <translation>Ouvrir un fichier existant</translation>
    </message>
    <message>
      <source>E&amp;xit</source>
      <translation>&amp;Quitter</translation>
    </message>
    <message>
      <source>Ctrl+Q</source>
      <translation>Ctrl+Q</translation>
    </message>
    <message>
      <source>Exit the application</source>
      <translation>Quitter le programme</translation>
    </message>
    <message>
      <source>&amp;About</source>
      <translation>À &amp;propos</translation>
    </message>
    <message>
      <source>Show the application's About box</source>
      <translation>Afficher les informations sur le programme</translation>
    </message>
    <message>
      <source>&amp;Midi Setup ...</source>
      <translation>Réglages &amp;MIDI…</translation>
    </message>
    <message>
      <source>Ctrl+S</source>
      <translation>Ctrl+S</translation>
    </message>
    <message>
      <source>Setup the Midi input and output</source>
      <translation>Régler l’entrée et la sortie MIDI</translation>
    </message>
    <message>
      <source>&amp;Keyboard setting ...</source>
      <translation>Réglages du &amp;clavier…</translation>
    </message>
    <message>
      <source>Ctrl+K</source>
      <translation>Ctrl+K</translation>
    </message>
    <message>
      <source>&amp;Show/Hide the side panel</source>
      <translation>&amp;Afficher/masquer le panneau latéral</translation>
    </message>
    <message>
      <source>F11</source>
      <translation>F11</translation>
    </message>
    <message>
      <source>Piano Keyboard</source>
      <translation>Clavier de piano</translation>
    </message>
    <message>
      <source>Fingering</source>
      <translation>Doigté</translation>
    </message>
    <message>
      <source>Show the fingers the score writes by the notes and on the piano keyboard</source>
      <translation>Afficher le doigté de la partition près des notes et sur le clavier</translation>
    </message>
    <message>
      <source>&amp;Preferences ...</source>
      <translation>&amp;Préférences…</translation>
    </message>
    <message>
      <source>Ctrl+P</source>
      <translation>Ctrl+P</translation>
    </message>
    <message>
      <source>&amp;Song Details ...</source>
      <translation>&amp;Détails du morceau…</translation>
    </message>
    <message>
      <source>Ctrl+D</source>
      <translation>Ctrl+D</translation>
    </message>
    <message>
      <source>Shift+F1</source>
      <translation>Shift+F1</translation>
    </message>
    <message>
      <source>Alt+F1</source>
      <translation>Alt+F1</translation>
    </message>
    <message>
      <source>&amp;File</source>
      <translation>&amp;Fichier</translation>
    </message>
    <message>
      <source>Open &amp;Recent</source>
      <translation>Ouvrir un fichier &amp;récent</translation>
    </message>
    <message>
      <source>&amp;View</source>
      <translation>Affic&amp;hage</translation>
    </message>
    <message>
      <source>Set&amp;up</source>
      <translation>&amp;Réglages</translation>
    </message>
    <message>
      <source>&amp;Help</source>
      <translation>Ai&amp;de</translation>
    </message>
    <message>
      <source>About</source>
      <translation>À propos</translation>
    </message>
    <message>
      <source>&lt;b&gt;Keyvane - Version %1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Practise the piano: &lt;b&gt;listen&lt;/b&gt;, then &lt;b&gt;play&lt;/b&gt; along with the music.&lt;br&gt;&lt;br&gt;Copyright (c) the Keyvane developers.&lt;br&gt;&lt;br&gt;This program is free software: you can redistribute it and/or modify it under the terms of the GNU General Public License as published by the Free Software Foundation, either version 3 of the License, or (at your option) any later version.&lt;br&gt;&lt;br&gt;MIDI input and output go through the RtMidi library by Gary P. Scavone.</source>
      <translation>&lt;b&gt;Keyvane – version %1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Travaillez le piano : &lt;b&gt;écoutez&lt;/b&gt;, puis &lt;b&gt;jouez&lt;/b&gt; avec la musique.&lt;br&gt;&lt;br&gt;Copyright (c) les développeurs de Keyvane.&lt;br&gt;&lt;br&gt;Ce programme est un logiciel libre : vous pouvez le redistribuer et/ou le modifier selon les termes de la Licence publique générale GNU telle que publiée par la Free Software Foundation, soit la version 3 de la licence, soit (à votre choix) toute version ultérieure.&lt;br&gt;&lt;br&gt;L’entrée et la sortie MIDI passent par la bibliothèque RtMidi de Gary P. Scavone.</translation>
    </message>
    <message>
      <source>Open Midi File</source>
      <translation>Ouvrir un fichier MIDI</translation>
    </message>
    <message>
      <source>Songs (%1)</source>
      <translation>Morceaux (%1)</translation>
    </message>
    <message>
      <source>MusicXML Scores (*.musicxml *.mxl *.xml)</source>
      <translation>Partitions MusicXML (*.musicxml *.mxl *.xml)</translation>
    </message>
    <message>
      <source>Midi Files (*.mid *.midi *.kar)</source>
      <translation>Fichiers MIDI (*.mid *.midi *.kar)</translation>
    </message>
    <message>
      <source>Speed up: %1 %</source>
      <translation>Plus vite : %1 %</translation>
    </message>
  </context>
</TS>