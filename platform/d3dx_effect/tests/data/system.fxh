float systemValue = 2;
